// Motifs the paintings share: skies, the moon, letters, cups, books, gifts, sprigs and petals.
(function () {
  const PI = Math.PI;

  function nightSky(p, { top = '#171228', mid = '#33213f', low = '#7b4658', horizon = '#e0a07a', at = 0.7 } = {}) {
    p.vertical([
      [0, top],
      [at * 0.45, mid],
      [at * 0.86, low],
      [at, horizon],
      [1, p.mix(low, '#1a1220', 0.6)],
    ]);
  }

  // The glow goes under the brush pass; the dust is laid after it so it stays fine and crisp.
  function milkyWay(p, x0, y0, x1, y1, width, { glow = true, dust = true } = {}) {
    const { ctx, rand } = p;
    const len = Math.hypot(x1 - x0, y1 - y0);
    const nx = (x1 - x0) / len;
    const ny = (y1 - y0) / len;
    for (let i = 0; glow && i < 90; i++) {
      const t = rand();
      const off = (rand() - 0.5) * width * (0.6 + p.fbm(t * 6, 2.3) * 0.8);
      const x = x0 + nx * len * t - ny * off;
      const y = y0 + ny * len * t + nx * off;
      p.glow(x, y, width * (0.18 + rand() * 0.3), rand() < 0.5 ? '#c9a6d8' : '#f0b7c4', 0.09 + rand() * 0.06);
    }
    if (!dust) return;
    ctx.save();
    for (let i = 0; i < 2600; i++) {
      const t = rand();
      const off = (rand() + rand() + rand() - 1.5) * width * 0.55;
      const x = x0 + nx * len * t - ny * off;
      const y = y0 + ny * len * t + nx * off;
      ctx.fillStyle = p.rgba(rand() < 0.7 ? '#fff4ea' : '#ffd9e6', 0.15 + rand() * 0.45);
      ctx.beginPath();
      ctx.arc(x, y, 0.5 + rand() * 0.8, 0, Math.PI * 2);
      ctx.fill();
    }
    ctx.restore();
  }

  function moon(p, x, y, rad, tint = '#fff1da') {
    p.glow(x, y, rad * 7, '#f6d3b4', 0.22);
    p.glow(x, y, rad * 2.6, '#ffe9cf', 0.35);
    const { ctx } = p;
    ctx.save();
    const g = ctx.createRadialGradient(x - rad * 0.3, y - rad * 0.3, rad * 0.2, x, y, rad);
    g.addColorStop(0, '#fffaf0');
    g.addColorStop(1, tint);
    ctx.fillStyle = g;
    ctx.beginPath();
    ctx.arc(x, y, rad, 0, PI * 2);
    ctx.fill();
    ctx.fillStyle = 'rgba(214,180,170,.35)';
    for (let i = 0; i < 6; i++) {
      ctx.beginPath();
      ctx.arc(x + (p.rand() - 0.5) * rad * 1.1, y + (p.rand() - 0.5) * rad * 1.1, rad * (0.08 + p.rand() * 0.16), 0, PI * 2);
      ctx.fill();
    }
    ctx.restore();
  }

  function cottage(p, x, y, s, wall, roof, light) {
    const { ctx } = p;
    ctx.save();
    ctx.fillStyle = wall;
    ctx.fillRect(x - s, y - s * 1.1, s * 2, s * 1.1);
    ctx.fillStyle = roof;
    ctx.beginPath();
    ctx.moveTo(x - s * 1.25, y - s * 1.05);
    ctx.lineTo(x, y - s * 2);
    ctx.lineTo(x + s * 1.25, y - s * 1.05);
    ctx.closePath();
    ctx.fill();
    ctx.fillRect(x + s * 0.45, y - s * 2, s * 0.28, s * 0.7);
    p.glow(x - s * 0.45, y - s * 0.6, s * 3.2, light, 0.45);
    ctx.fillStyle = light;
    ctx.fillRect(x - s * 0.7, y - s * 0.82, s * 0.5, s * 0.42);
    ctx.fillRect(x + s * 0.2, y - s * 0.82, s * 0.5, s * 0.42);
    ctx.restore();
  }

  function fireflies(p, count, area, color = '#ffd58f') {
    const [x0, y0, x1, y1] = area;
    for (let i = 0; i < count; i++) {
      const x = x0 + p.rand() * (x1 - x0);
      const y = y0 + p.rand() * (y1 - y0);
      p.glow(x, y, 10 + p.rand() * 16, color, 0.55);
      p.ctx.fillStyle = p.rgba('#fff3d0', 0.9);
      p.ctx.beginPath();
      p.ctx.arc(x, y, 1.6, 0, PI * 2);
      p.ctx.fill();
    }
  }

  function envelope(p, x, y, w, h, angle, paper, seal) {
    const { ctx } = p;
    ctx.save();
    ctx.translate(x, y);
    ctx.rotate(angle);
    p.shadow(26, 'rgba(70,35,40,.35)', 6, 10);
    ctx.fillStyle = paper;
    ctx.fillRect(-w / 2, -h / 2, w, h);
    p.noShadow();
    ctx.strokeStyle = 'rgba(120,80,70,.35)';
    ctx.lineWidth = 2;
    ctx.beginPath();
    ctx.moveTo(-w / 2, -h / 2);
    ctx.lineTo(0, h * 0.08);
    ctx.lineTo(w / 2, -h / 2);
    ctx.moveTo(-w / 2, h / 2);
    ctx.lineTo(-w * 0.08, 0);
    ctx.moveTo(w / 2, h / 2);
    ctx.lineTo(w * 0.08, 0);
    ctx.stroke();
    if (seal) {
      ctx.fillStyle = seal;
      ctx.beginPath();
      ctx.arc(0, h * 0.06, h * 0.12, 0, PI * 2);
      ctx.fill();
      p.heart(0, h * 0.08, h * 0.12, 'rgba(255,220,220,.55)');
    }
    ctx.restore();
  }

  function handwriting(p, x, y, w, lines, gap, color, width = 2) {
    const { ctx } = p;
    ctx.save();
    ctx.strokeStyle = color;
    ctx.lineWidth = width;
    ctx.lineCap = 'round';
    for (let l = 0; l < lines; l++) {
      const ly = y + l * gap;
      const lw = w * (l === lines - 1 ? 0.55 : 0.85 + p.rand() * 0.15);
      ctx.beginPath();
      ctx.moveTo(x, ly);
      for (let t = 0; t <= lw; t += 6) ctx.lineTo(x + t, ly + Math.sin(t * 0.45 + l) * gap * 0.12 + (p.rand() - 0.5) * 1.5);
      ctx.stroke();
    }
    ctx.restore();
  }

  function petals(p, count, area, colors, size = 14) {
    const [x0, y0, x1, y1] = area;
    const { ctx } = p;
    for (let i = 0; i < count; i++) {
      ctx.save();
      ctx.translate(x0 + p.rand() * (x1 - x0), y0 + p.rand() * (y1 - y0));
      ctx.rotate(p.rand() * PI * 2);
      ctx.fillStyle = p.rgba(p.pick(colors), 0.75);
      ctx.beginPath();
      ctx.ellipse(0, 0, size * (0.6 + p.rand() * 0.6), size * 0.35, 0, 0, PI * 2);
      ctx.fill();
      ctx.restore();
    }
  }

  function sprig(p, x, y, len, angle, stem, leaf) {
    const { ctx } = p;
    ctx.save();
    ctx.translate(x, y);
    ctx.rotate(angle);
    ctx.strokeStyle = stem;
    ctx.lineWidth = 3;
    ctx.beginPath();
    ctx.moveTo(0, 0);
    ctx.quadraticCurveTo(len * 0.5, -len * 0.08, len, 0);
    ctx.stroke();
    for (let t = 0.12; t < 1; t += 0.11) {
      for (const side of [-1, 1]) {
        ctx.save();
        ctx.translate(len * t, -len * 0.04 * Math.sin(t * PI));
        ctx.rotate(side * (0.7 + p.rand() * 0.3));
        ctx.fillStyle = leaf;
        ctx.beginPath();
        ctx.ellipse(len * 0.05, 0, len * 0.07 * (1.2 - t * 0.5), len * 0.028, 0, 0, PI * 2);
        ctx.fill();
        ctx.restore();
      }
    }
    ctx.restore();
  }

  function cup(p, x, y, s, body, tea) {
    const { ctx } = p;
    ctx.save();
    p.shadow(30, 'rgba(60,30,30,.35)', 8, 12);
    ctx.fillStyle = p.mix(body, '#ffffff', 0.2);
    ctx.beginPath();
    ctx.ellipse(x, y, s * 1.45, s * 1.3, 0, 0, PI * 2);
    ctx.fill();
    p.noShadow();
    ctx.fillStyle = body;
    ctx.beginPath();
    ctx.arc(x, y, s, 0, PI * 2);
    ctx.fill();
    ctx.fillStyle = tea;
    ctx.beginPath();
    ctx.arc(x, y, s * 0.8, 0, PI * 2);
    ctx.fill();
    ctx.strokeStyle = body;
    ctx.lineWidth = s * 0.16;
    ctx.beginPath();
    ctx.arc(x + s * 1.1, y, s * 0.3, -PI / 2, PI / 2);
    ctx.stroke();
    p.glow(x - s * 0.25, y - s * 0.25, s * 0.5, '#ffffff', 0.3);
    ctx.restore();
  }

  function book(p, x, y, w, h, angle, cover, band) {
    const { ctx } = p;
    ctx.save();
    ctx.translate(x, y);
    ctx.rotate(angle);
    p.shadow(18, 'rgba(50,30,30,.35)', 4, 8);
    ctx.fillStyle = cover;
    p.roundRect(-w / 2, -h / 2, w, h, 4);
    ctx.fill();
    p.noShadow();
    ctx.fillStyle = '#f4e8d8';
    ctx.fillRect(-w / 2 + 4, h / 2 - 6, w - 8, 4);
    ctx.fillStyle = band;
    ctx.fillRect(-w * 0.32, -h / 2, w * 0.08, h);
    ctx.fillRect(w * 0.22, -h / 2, w * 0.05, h);
    ctx.restore();
  }

  function gift(p, x, y, w, h, box, ribbon) {
    const { ctx } = p;
    ctx.save();
    p.shadow(40, 'rgba(10,5,15,.5)', 0, 18);
    ctx.fillStyle = box;
    ctx.fillRect(x - w / 2, y - h, w, h);
    p.noShadow();
    ctx.fillStyle = p.mix(box, '#ffffff', 0.15);
    ctx.fillRect(x - w * 0.54, y - h - h * 0.16, w * 1.08, h * 0.2);
    const light = ctx.createLinearGradient(x - w / 2, 0, x + w / 2, 0);
    light.addColorStop(0, 'rgba(255,255,255,.14)');
    light.addColorStop(0.5, 'rgba(255,255,255,0)');
    light.addColorStop(1, 'rgba(0,0,0,.18)');
    ctx.fillStyle = light;
    ctx.fillRect(x - w / 2, y - h, w, h);
    ctx.fillStyle = ribbon;
    ctx.fillRect(x - w * 0.07, y - h - h * 0.16, w * 0.14, h * 1.16);
    ctx.fillRect(x - w * 0.54, y - h * 0.55, w * 1.08, h * 0.1);
    ctx.beginPath();
    const by = y - h - h * 0.16;
    ctx.ellipse(x - w * 0.17, by - h * 0.09, w * 0.18, h * 0.1, -0.4, 0, PI * 2);
    ctx.ellipse(x + w * 0.17, by - h * 0.09, w * 0.18, h * 0.1, 0.4, 0, PI * 2);
    ctx.fill();
    ctx.restore();
  }

  window.VeluneMotifs = { nightSky, milkyWay, moon, cottage, fireflies, envelope, handwriting, petals, sprig, cup, book, gift };
})();
