// The ten section paintings as compositions: each draws a flat scene with the brush toolkit and
// the shared motifs, then lets the painterly pass and the canvas finish turn it into a painting.
(function () {
  const PI = Math.PI;
  const { nightSky, milkyWay, moon, cottage, fireflies, envelope, handwriting, petals, sprig, cup, book, gift } = window.VeluneMotifs;

  const scenes = {
    // Night sky over rolling hills, a lit cottage and fireflies: the opening screen and the gate.
    hero(p) {
      const { W, H } = p;
      nightSky(p, { top: '#140f25', mid: '#2d1f43', low: '#7a4560', horizon: '#e7a57e', at: 0.7 });
      milkyWay(p, W * 0.02, H * 0.62, W * 0.98, H * 0.02, H * 0.3, { dust: false });
      p.stars(260, [0, 0, W, H * 0.7], undefined, 1.4, (x, y) => 1 - y / (H * 0.75));
      p.cloud(W * 0.25, H * 0.52, W * 0.5, H * 0.1, '#b86f86', 0.16, 50);
      p.cloud(W * 0.78, H * 0.58, W * 0.45, H * 0.08, '#d98f87', 0.16, 40);
      moon(p, W * 0.79, H * 0.2, H * 0.055);
      p.glow(W * 0.5, H * 0.72, W * 0.55, '#f0a77c', 0.35);
      p.ridge(H * 0.7, H * 0.05, 420, '#5c3854', 1.3);
      p.ridge(H * 0.76, H * 0.06, 360, '#432844', 4.1);
      const hx = W * 0.3;
      const hy = p.ridgeY(hx, H * 0.8, H * 0.06, 300, 7.7) + 4;
      p.ridge(H * 0.8, H * 0.06, 300, '#2e1b31', 7.7);
      cottage(p, hx, hy, H * 0.034, '#3a2233', '#24141f', '#ffc987');
      p.tree(W * 0.72, p.ridgeY(W * 0.72, H * 0.8, H * 0.06, 300, 7.7) + 6, H * 0.3, '#21131d');
      p.tree(W * 0.12, p.ridgeY(W * 0.12, H * 0.8, H * 0.06, 300, 7.7) + 6, H * 0.18, '#21131d');
      p.ridge(H * 0.92, H * 0.04, 240, '#1c1019', 9.2);
      fireflies(p, 36, [0, H * 0.74, W, H * 0.98]);
      p.paint({
        layers: [
          [20, 0.9],
          [10, 0.7],
          [4, 0.5],
        ],
        jitter: 12,
      });
      milkyWay(p, W * 0.02, H * 0.62, W * 0.98, H * 0.02, H * 0.3, { glow: false });
      p.stars(900, [0, 0, W, H * 0.66], undefined, 2.3, (x, y) => 1 - y / (H * 0.7), true);
      fireflies(p, 14, [0, H * 0.78, W, H]);
      p.finish({ vignette: 0.42, warmth: '#120a16' });
    },

    // Letters on a linen table in candlelight.
    story(p) {
      const { W, H, ctx } = p;
      p.vertical([
        [0, '#ead3c0'],
        [0.6, '#d9b39e'],
        [1, '#b98474'],
      ]);
      for (let i = 0; i < 60; i++) p.glow(p.r(W), p.r(H), p.r(60, 180), p.pick(['#f3e1d2', '#caa08c', '#e8c6b4']), 0.25);
      p.glow(W * 0.86, H * 0.18, H * 0.55, '#ffd9a1', 0.55);
      sprig(p, W * 0.03, H * 0.82, W * 0.3, -0.5, '#6f7a5c', '#8a9a76');
      envelope(p, W * 0.3, H * 0.38, W * 0.3, H * 0.3, -0.12, '#f7ebdc', null);
      envelope(p, W * 0.56, H * 0.6, W * 0.32, H * 0.32, 0.09, '#f3e2d2', '#a9475f');
      envelope(p, W * 0.74, H * 0.3, W * 0.24, H * 0.24, 0.22, '#efdcd3', null);
      ctx.save();
      ctx.translate(W * 0.2, H * 0.74);
      ctx.rotate(-0.05);
      p.shadow(24, 'rgba(70,35,40,.3)', 5, 8);
      ctx.fillStyle = '#fbf3e8';
      ctx.fillRect(-W * 0.13, -H * 0.16, W * 0.26, H * 0.34);
      p.noShadow();
      handwriting(p, -W * 0.11, -H * 0.11, W * 0.22, 7, H * 0.04, 'rgba(98,62,78,.7)');
      ctx.restore();
      ctx.save();
      ctx.strokeStyle = '#b76c87';
      ctx.lineWidth = 9;
      ctx.beginPath();
      ctx.moveTo(W * 0.42, H * 1.02);
      ctx.bezierCurveTo(W * 0.5, H * 0.8, W * 0.7, H * 0.95, W * 0.9, H * 0.78);
      ctx.stroke();
      ctx.restore();
      petals(p, 40, [W * 0.05, H * 0.05, W * 0.95, H * 0.95], ['#d99bb0', '#c5b7da', '#e9b9a5'], 13);
      p.paint({
        layers: [
          [20, 0.9],
          [9, 0.7],
          [4, 0.5],
        ],
        jitter: 10,
      });
      p.finish({ vignette: 0.28, warmth: '#5c2f35' });
    },

    // Two travellers meeting at a station under a rose dusk.
    reunion(p) {
      const { W, H, ctx } = p;
      p.vertical([
        [0, '#5a4a7a'],
        [0.28, '#a8708f'],
        [0.5, '#e89f8e'],
        [0.6, '#f6cf9a'],
        [0.62, '#b98377'],
        [1, '#4f3340'],
      ]);
      p.glow(W * 0.5, H * 0.6, H * 0.18, '#fff0c4', 0.9);
      p.glow(W * 0.5, H * 0.6, W * 0.5, '#f5b78a', 0.4);
      for (let i = 0; i < 7; i++)
        p.cloud(p.r(W), p.r(H * 0.1, H * 0.45), p.r(W * 0.2, W * 0.45), p.r(H * 0.03, H * 0.07), p.pick(['#f7c3b4', '#d99bb0', '#c5a6c9']), 0.22, 26);
      p.ridge(H * 0.6, H * 0.03, 300, '#7d5a74', 2.2);
      const vx = W * 0.5;
      const vy = H * 0.61;
      ctx.fillStyle = '#5c3e4d';
      ctx.beginPath();
      ctx.moveTo(vx, vy);
      ctx.lineTo(-W * 0.2, H);
      ctx.lineTo(W * 1.2, H);
      ctx.closePath();
      ctx.fill();
      ctx.fillStyle = '#876072';
      ctx.beginPath();
      ctx.moveTo(vx - 4, vy);
      ctx.lineTo(W * 0.12, H);
      ctx.lineTo(-W * 0.2, H);
      ctx.closePath();
      ctx.fill();
      ctx.beginPath();
      ctx.moveTo(vx + 4, vy);
      ctx.lineTo(W * 0.88, H);
      ctx.lineTo(W * 1.2, H);
      ctx.closePath();
      ctx.fill();
      ctx.strokeStyle = 'rgba(255,214,170,.75)';
      ctx.lineWidth = 3;
      for (const end of [0.36, 0.44, 0.56, 0.64]) {
        ctx.beginPath();
        ctx.moveTo(vx, vy);
        ctx.lineTo(W * end, H);
        ctx.stroke();
      }
      ctx.strokeStyle = 'rgba(40,25,32,.5)';
      for (let k = 1; k < 12; k++) {
        const t = Math.pow(k / 12, 1.8);
        const y = vy + (H - vy) * t;
        const half = W * 0.14 * t;
        ctx.lineWidth = 1 + t * 6;
        ctx.beginPath();
        ctx.moveTo(vx - half, y);
        ctx.lineTo(vx + half, y);
        ctx.stroke();
      }
      for (const side of [-1, 1]) {
        for (let k = 0; k < 5; k++) {
          const t = 0.2 + k * 0.18;
          const x = vx + side * W * 0.36 * t * 1.4;
          const y = vy + (H - vy) * t * 0.9;
          ctx.fillStyle = '#3d2733';
          ctx.fillRect(x - 2 - t * 3, y - H * 0.25 * t, 4 + t * 6, H * 0.25 * t);
          p.glow(x, y - H * 0.25 * t, 30 * t + 6, '#ffd08f', 0.7);
        }
      }
      const fy = H * 0.8;
      for (const [fx, col] of [
        [W * 0.455, '#2c1c26'],
        [W * 0.53, '#35222e'],
      ]) {
        ctx.fillStyle = col;
        ctx.beginPath();
        ctx.arc(fx, fy - H * 0.13, H * 0.018, 0, PI * 2);
        ctx.fill();
        p.roundRect(fx - H * 0.02, fy - H * 0.11, H * 0.04, H * 0.11, H * 0.015);
        ctx.fill();
      }
      p.glow(W * 0.493, H * 0.6, H * 0.08, '#ffd1dc', 0.6);
      p.heart(W * 0.493, H * 0.61, H * 0.06, 'rgba(255,226,232,.9)');
      p.paint({
        layers: [
          [20, 0.9],
          [10, 0.7],
          [4, 0.45],
        ],
        jitter: 12,
      });
      p.finish({ vignette: 0.35, warmth: '#2a1620' });
    },

    // A cosy room at night: lamp light, a window on the stars, a mug and a plant.
    littleThings(p) {
      const { W, H, ctx } = p;
      p.vertical([
        [0, '#6b3f4c'],
        [0.5, '#9a5f5e'],
        [1, '#5a3440'],
      ]);
      for (let i = 0; i < 30; i++) p.glow(p.r(W), p.r(H), p.r(80, 220), p.pick(['#b4766c', '#7c4a55', '#c98f76']), 0.2);
      const wx = W * 0.18;
      const wy = H * 0.12;
      const ww = W * 0.36;
      const wh = H * 0.56;
      const sky = ctx.createLinearGradient(0, wy, 0, wy + wh);
      sky.addColorStop(0, '#1d1838');
      sky.addColorStop(1, '#4c3461');
      ctx.fillStyle = sky;
      ctx.fillRect(wx, wy, ww, wh);
      ctx.save();
      ctx.beginPath();
      ctx.rect(wx, wy, ww, wh);
      ctx.clip();
      p.stars(260, [wx, wy, wx + ww, wy + wh], undefined, 2.2);
      moon(p, wx + ww * 0.7, wy + wh * 0.28, wh * 0.07);
      p.ridge(wy + wh * 0.86, wh * 0.05, 200, '#2a1d35', 3.3);
      ctx.restore();
      ctx.strokeStyle = '#f0dcc8';
      ctx.lineWidth = 14;
      ctx.strokeRect(wx, wy, ww, wh);
      ctx.lineWidth = 8;
      ctx.beginPath();
      ctx.moveTo(wx + ww / 2, wy);
      ctx.lineTo(wx + ww / 2, wy + wh);
      ctx.moveTo(wx, wy + wh * 0.45);
      ctx.lineTo(wx + ww, wy + wh * 0.45);
      ctx.stroke();
      ctx.fillStyle = '#c89a86';
      ctx.fillRect(wx - W * 0.07, wy - 10, W * 0.06, wh + 40);
      ctx.fillRect(wx + ww + W * 0.01, wy - 10, W * 0.06, wh + 40);
      const lx = W * 0.8;
      const ly = H * 0.36;
      p.glow(lx, ly, H * 0.75, '#ffc37d', 0.55);
      ctx.fillStyle = '#f3d2a6';
      ctx.beginPath();
      ctx.moveTo(lx - W * 0.07, ly);
      ctx.lineTo(lx - W * 0.04, ly - H * 0.16);
      ctx.lineTo(lx + W * 0.04, ly - H * 0.16);
      ctx.lineTo(lx + W * 0.07, ly);
      ctx.closePath();
      ctx.fill();
      ctx.fillStyle = '#4a2c2f';
      ctx.fillRect(lx - 9, ly, 18, H * 0.38);
      ctx.fillRect(lx - W * 0.035, ly + H * 0.36, W * 0.07, 14);
      ctx.fillStyle = '#7d4a45';
      ctx.fillRect(0, H * 0.74, W, H * 0.26);
      p.linear(
        0,
        H * 0.74,
        0,
        H,
        [
          [0, 'rgba(255,200,150,.25)'],
          [1, 'rgba(40,20,25,.4)'],
        ],
        [0, H * 0.74, W, H * 0.26],
      );
      cup(p, W * 0.58, H * 0.8, H * 0.06, '#efe3d6', '#8a5a3c');
      ctx.strokeStyle = 'rgba(255,240,225,.35)';
      ctx.lineWidth = 5;
      for (let s = 0; s < 3; s++) {
        ctx.beginPath();
        const sx = W * 0.57 + s * 14;
        ctx.moveTo(sx, H * 0.72);
        ctx.bezierCurveTo(sx - 20, H * 0.66, sx + 20, H * 0.62, sx, H * 0.55);
        ctx.stroke();
      }
      ctx.fillStyle = '#b06a50';
      ctx.beginPath();
      ctx.moveTo(W * 0.3, H * 0.86);
      ctx.lineTo(W * 0.4, H * 0.86);
      ctx.lineTo(W * 0.38, H * 0.74);
      ctx.lineTo(W * 0.32, H * 0.74);
      ctx.closePath();
      ctx.fill();
      for (let k = 0; k < 9; k++) sprig(p, W * 0.35, H * 0.75, H * p.r(0.12, 0.22), -PI / 2 + (k - 4) * 0.3, '#56704e', '#7e9a6c');
      const lights = [];
      for (let x = 0; x <= W; x += W / 22) lights.push([x, H * 0.06 + Math.sin((x / W) * PI) * H * 0.08]);
      ctx.strokeStyle = 'rgba(40,25,25,.6)';
      ctx.lineWidth = 2;
      ctx.beginPath();
      lights.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
      ctx.stroke();
      for (const [x, y] of lights) {
        p.glow(x, y + 8, 34, '#ffd28a', 0.7);
        ctx.fillStyle = '#fff0c8';
        ctx.beginPath();
        ctx.arc(x, y + 8, 5, 0, PI * 2);
        ctx.fill();
      }
      p.paint({
        layers: [
          [20, 0.9],
          [10, 0.7],
          [4, 0.45],
        ],
        jitter: 12,
      });
      p.finish({ vignette: 0.4, warmth: '#2a1418' });
    },

    // A desk seen from above: the paper calendar with circled dates, tea, a pencil and eucalyptus.
    calendar(p) {
      const { W, H, ctx } = p;
      p.vertical([
        [0, '#e3c7ad'],
        [1, '#c99f84'],
      ]);
      for (let y = 0; y < H; y += 6) {
        ctx.strokeStyle = p.rgba(p.pick(['#b88a6e', '#dcbca2', '#c69c80']), 0.25);
        ctx.lineWidth = 2 + p.r(3);
        ctx.beginPath();
        ctx.moveTo(0, y);
        for (let x = 0; x <= W; x += 40) ctx.lineTo(x, y + Math.sin(x / 170 + y / 40) * 4);
        ctx.stroke();
      }
      p.glow(W * 0.15, H * 0.1, H * 0.8, '#fff1d8', 0.5);
      const cx = W * 0.5;
      const cy = H * 0.52;
      const cw = W * 0.46;
      const ch = H * 0.7;
      ctx.save();
      ctx.translate(cx, cy);
      ctx.rotate(-0.04);
      p.shadow(40, 'rgba(70,40,30,.35)', 10, 16);
      ctx.fillStyle = '#fbf5ec';
      ctx.fillRect(-cw / 2, -ch / 2, cw, ch);
      p.noShadow();
      ctx.fillStyle = '#b76c87';
      ctx.fillRect(-cw / 2, -ch / 2, cw, ch * 0.14);
      handwriting(p, -cw * 0.16, -ch * 0.43, cw * 0.32, 1, 0, 'rgba(255,245,240,.9)', 6);
      const cols = 7;
      const rows = 5;
      const gx = cw / cols;
      const gy = (ch * 0.8) / rows;
      ctx.strokeStyle = 'rgba(120,90,90,.28)';
      ctx.lineWidth = 2;
      for (let c = 0; c <= cols; c++) {
        ctx.beginPath();
        ctx.moveTo(-cw / 2 + c * gx, -ch * 0.33);
        ctx.lineTo(-cw / 2 + c * gx, ch / 2 - ch * 0.03);
        ctx.stroke();
      }
      for (let rr = 0; rr <= rows; rr++) {
        ctx.beginPath();
        ctx.moveTo(-cw / 2, -ch * 0.33 + rr * gy);
        ctx.lineTo(cw / 2, -ch * 0.33 + rr * gy);
        ctx.stroke();
      }
      for (let rr = 0; rr < rows; rr++) {
        for (let c = 0; c < cols; c++) {
          ctx.fillStyle = 'rgba(90,60,70,.55)';
          ctx.fillRect(-cw / 2 + c * gx + 8, -ch * 0.33 + rr * gy + 8, 10, 6);
        }
      }
      const marks = [
        [2, 1, '#b76c87'],
        [5, 2, '#81719f'],
        [3, 4, '#c69b62'],
      ];
      for (const [c, rr, col] of marks) {
        ctx.strokeStyle = col;
        ctx.lineWidth = 5;
        ctx.beginPath();
        ctx.ellipse(-cw / 2 + (c + 0.5) * gx, -ch * 0.33 + (rr + 0.5) * gy, gx * 0.42, gy * 0.38, 0.2, 0.2, PI * 2.1);
        ctx.stroke();
      }
      p.heart(-cw / 2 + 6.5 * gx, -ch * 0.33 + 3.5 * gy, gx * 0.5, 'rgba(183,108,135,.8)');
      ctx.restore();
      cup(p, W * 0.86, H * 0.3, H * 0.075, '#f6efe6', '#a8713f');
      ctx.save();
      ctx.translate(W * 0.84, H * 0.72);
      ctx.rotate(-0.9);
      p.shadow(12, 'rgba(60,35,30,.35)', 4, 6);
      ctx.fillStyle = '#6685a2';
      ctx.fillRect(-H * 0.22, -7, H * 0.4, 14);
      ctx.fillStyle = '#f1d2a4';
      ctx.beginPath();
      ctx.moveTo(H * 0.18, -7);
      ctx.lineTo(H * 0.24, 0);
      ctx.lineTo(H * 0.18, 7);
      ctx.fill();
      ctx.restore();
      sprig(p, W * 0.02, H * 0.2, W * 0.22, 0.35, '#6c7b64', '#96ab93');
      sprig(p, W * 0.05, H * 0.95, W * 0.2, -0.6, '#6c7b64', '#a3b59c');
      ctx.save();
      ctx.translate(W * 0.13, H * 0.58);
      ctx.rotate(0.1);
      p.shadow(20, 'rgba(60,35,30,.3)', 5, 8);
      ctx.fillStyle = '#fffaf4';
      ctx.fillRect(-W * 0.07, -H * 0.12, W * 0.14, H * 0.22);
      p.noShadow();
      const ph = ctx.createLinearGradient(0, -H * 0.1, 0, H * 0.05);
      ph.addColorStop(0, '#e9a98f');
      ph.addColorStop(1, '#81719f');
      ctx.fillStyle = ph;
      ctx.fillRect(-W * 0.06, -H * 0.105, W * 0.12, H * 0.15);
      ctx.restore();
      p.paint({
        layers: [
          [18, 0.9],
          [9, 0.7],
          [4, 0.5],
        ],
        jitter: 9,
      });
      p.finish({ vignette: 0.26, warmth: '#5a3428' });
    },

    // Paper lanterns rising over a dark meadow: the ideas to try together.
    ideas(p) {
      const { W, H, ctx } = p;
      nightSky(p, { top: '#15122a', mid: '#2a1e42', low: '#4b2e4f', horizon: '#8c4f5d', at: 0.78 });
      p.stars(200, [0, 0, W, H * 0.75], undefined, 1.3, (x, y) => 1 - y / (H * 0.9));
      p.cloud(W * 0.3, H * 0.35, W * 0.6, H * 0.1, '#6b4d80', 0.14, 40);
      p.ridge(H * 0.8, H * 0.04, 380, '#2a1b31', 5.5);
      p.ridge(H * 0.88, H * 0.03, 260, '#1c1222', 8.1);
      for (let i = 0; i < 26; i++) {
        const depth = p.rand();
        const x = p.r(W * 0.05, W * 0.95);
        const y = H * (0.12 + depth * 0.62);
        const s = 8 + depth * 28;
        p.glow(x, y, s * 5, '#ffb46b', 0.35 + depth * 0.2);
        ctx.save();
        ctx.translate(x, y);
        ctx.rotate((p.rand() - 0.5) * 0.2);
        const g = ctx.createLinearGradient(0, -s, 0, s);
        g.addColorStop(0, '#ffe0a6');
        g.addColorStop(1, '#ff9a5c');
        ctx.fillStyle = g;
        p.roundRect(-s * 0.6, -s, s * 1.2, s * 1.7, s * 0.45);
        ctx.fill();
        ctx.restore();
      }
      const lights = [];
      for (let x = -20; x <= W + 20; x += W / 30) lights.push([x, H * 0.84 - Math.sin(((x + 20) / (W + 40)) * PI) * H * 0.1]);
      for (const [x, y] of lights) {
        p.glow(x, y, 26, '#ffd08a', 0.7);
        ctx.fillStyle = '#fff2d0';
        ctx.beginPath();
        ctx.arc(x, y, 3.5, 0, PI * 2);
        ctx.fill();
      }
      ctx.fillStyle = '#3b2536';
      ctx.beginPath();
      ctx.moveTo(W * 0.38, H * 0.97);
      ctx.lineTo(W * 0.46, H * 0.9);
      ctx.lineTo(W * 0.66, H * 0.91);
      ctx.lineTo(W * 0.62, H * 0.99);
      ctx.closePath();
      ctx.fill();
      p.glow(W * 0.52, H * 0.93, H * 0.12, '#ffc073', 0.5);
      fireflies(p, 30, [0, H * 0.7, W, H]);
      p.paint({
        layers: [
          [20, 0.9],
          [10, 0.7],
          [4, 0.45],
        ],
        jitter: 12,
      });
      p.stars(600, [0, 0, W, H * 0.72], undefined, 2.1, (x, y) => 1 - y / (H * 0.85), true);
      p.bokeh(40, [0, 0, W, H], ['#ffcf8a', '#f5a3b8', '#c7b3ff'], 6, 26, 0.22);
      p.finish({ vignette: 0.45, warmth: '#0f0914' });
    },

    // A reading nook by a sunny window: books, a cup, a plant and light on the wall.
    reading(p) {
      const { W, H, ctx } = p;
      p.vertical([
        [0, '#f1e1d2'],
        [0.7, '#e2c7b5'],
        [1, '#c99a86'],
      ]);
      p.linear(
        0,
        H * 0.05,
        0,
        H * 0.6,
        [
          [0, '#cfe0ea'],
          [0.6, '#f6e6d6'],
          [1, '#e8d9c0'],
        ],
        [W * 0.55, H * 0.05, W * 0.36, H * 0.55],
      );
      ctx.save();
      ctx.beginPath();
      ctx.rect(W * 0.55, H * 0.05, W * 0.36, H * 0.55);
      ctx.clip();
      for (let i = 0; i < 5; i++) p.cloud(W * p.r(0.58, 0.88), H * p.r(0.1, 0.25), W * 0.12, H * 0.04, '#ffffff', 0.5, 14);
      for (let i = 0; i < 16; i++)
        p.glow(W * p.r(0.55, 0.91), H * p.r(0.42, 0.6), H * p.r(0.05, 0.1), p.pick(['#9fb58f', '#7f9a76', '#b6c79f']), 0.8);
      ctx.restore();
      ctx.strokeStyle = '#d8bba4';
      ctx.lineWidth = 12;
      ctx.strokeRect(W * 0.55, H * 0.05, W * 0.36, H * 0.55);
      ctx.beginPath();
      ctx.moveTo(W * 0.73, H * 0.05);
      ctx.lineTo(W * 0.73, H * 0.6);
      ctx.stroke();
      p.glow(W * 0.73, H * 0.3, H * 0.6, '#fff4d8', 0.45);
      for (const [x0, dir] of [
        [W * 0.52, 1],
        [W * 0.94, -1],
      ]) {
        const g = ctx.createLinearGradient(x0, 0, x0 + dir * W * 0.1, 0);
        g.addColorStop(0, 'rgba(255,250,244,.92)');
        g.addColorStop(1, 'rgba(255,250,244,.35)');
        ctx.fillStyle = g;
        ctx.beginPath();
        ctx.moveTo(x0, H * 0.02);
        ctx.lineTo(x0 + dir * W * 0.1, H * 0.02);
        ctx.quadraticCurveTo(x0 + dir * W * 0.04, H * 0.35, x0 + dir * W * 0.02, H * 0.64);
        ctx.lineTo(x0, H * 0.64);
        ctx.closePath();
        ctx.fill();
      }
      ctx.save();
      ctx.globalCompositeOperation = 'screen';
      for (let k = 0; k < 5; k++) {
        const g = ctx.createLinearGradient(W * 0.7, H * 0.1, W * 0.2, H * 0.95);
        g.addColorStop(0, 'rgba(255,240,205,.22)');
        g.addColorStop(1, 'rgba(255,240,205,0)');
        ctx.fillStyle = g;
        ctx.beginPath();
        ctx.moveTo(W * (0.56 + k * 0.07), H * 0.08);
        ctx.lineTo(W * (0.6 + k * 0.07), H * 0.08);
        ctx.lineTo(W * (0.1 + k * 0.1), H);
        ctx.lineTo(W * (0.02 + k * 0.1), H);
        ctx.closePath();
        ctx.fill();
      }
      ctx.restore();
      ctx.fillStyle = '#a8765e';
      ctx.fillRect(0, H * 0.68, W, H * 0.32);
      p.linear(
        0,
        H * 0.68,
        0,
        H,
        [
          [0, 'rgba(255,225,190,.35)'],
          [1, 'rgba(60,30,30,.3)'],
        ],
        [0, H * 0.68, W, H * 0.32],
      );
      const covers = ['#b76c87', '#81719f', '#789080', '#c69b62', '#6685a2', '#d99bb0', '#8a5a5f'];
      let y = H * 0.7;
      for (let i = 0; i < 7; i++) {
        const h = H * p.r(0.045, 0.07);
        book(p, W * 0.2 + p.r(-12, 12), y - h / 2, W * p.r(0.22, 0.28), h, p.r(-0.03, 0.03), covers[i % covers.length], 'rgba(255,235,200,.5)');
        y -= h;
      }
      for (let i = 0; i < 6; i++) {
        const h = H * p.r(0.2, 0.3);
        const w = W * p.r(0.022, 0.034);
        const x = W * 0.04 + i * W * 0.045;
        ctx.fillStyle = covers[(i + 3) % covers.length];
        ctx.fillRect(x, H * 0.0 + H * 0.3 - h, w, h);
      }
      ctx.fillStyle = '#8a6050';
      ctx.fillRect(W * 0.02, H * 0.3, W * 0.32, 12);
      ctx.save();
      ctx.translate(W * 0.62, H * 0.84);
      ctx.rotate(-0.06);
      p.shadow(30, 'rgba(60,30,30,.35)', 6, 12);
      ctx.fillStyle = '#fbf4e8';
      ctx.beginPath();
      ctx.moveTo(-W * 0.2, -H * 0.1);
      ctx.quadraticCurveTo(-W * 0.1, -H * 0.14, 0, -H * 0.1);
      ctx.quadraticCurveTo(W * 0.1, -H * 0.14, W * 0.2, -H * 0.1);
      ctx.lineTo(W * 0.2, H * 0.1);
      ctx.quadraticCurveTo(W * 0.1, H * 0.06, 0, H * 0.1);
      ctx.quadraticCurveTo(-W * 0.1, H * 0.06, -W * 0.2, H * 0.1);
      ctx.closePath();
      ctx.fill();
      p.noShadow();
      handwriting(p, -W * 0.18, -H * 0.06, W * 0.15, 5, H * 0.028, 'rgba(90,70,80,.45)', 2);
      handwriting(p, W * 0.03, -H * 0.06, W * 0.15, 5, H * 0.028, 'rgba(90,70,80,.45)', 2);
      ctx.restore();
      cup(p, W * 0.9, H * 0.84, H * 0.055, '#f2e6da', '#8d5a3a');
      ctx.fillStyle = '#c17a5a';
      ctx.fillRect(W * 0.44, H * 0.58, W * 0.07, H * 0.1);
      for (let k = 0; k < 11; k++) sprig(p, W * 0.475, H * 0.59, H * p.r(0.14, 0.3), -PI / 2 + (k - 5) * 0.22, '#5f7b5a', '#89a67b');
      petals(p, 18, [W * 0.3, H * 0.72, W * 0.95, H * 0.98], ['#d99bb0', '#f0c9a8'], 10);
      p.paint({
        layers: [
          [18, 0.9],
          [9, 0.7],
          [4, 0.5],
        ],
        jitter: 9,
      });
      p.finish({ vignette: 0.25, warmth: '#5b3330' });
    },

    // Wrapped gifts in warm bokeh on a plum night.
    gifts(p) {
      const { W, H } = p;
      p.vertical([
        [0, '#231829'],
        [0.6, '#3e2738'],
        [1, '#2a1a26'],
      ]);
      p.bokeh(70, [0, 0, W, H * 0.7], ['#ffcf8a', '#f5a3b8', '#c7b3ff', '#ffe2b8'], 14, 70, 0.3);
      p.glow(W * 0.5, H * 0.72, W * 0.5, '#c9788f', 0.35);
      p.linear(
        0,
        H * 0.74,
        0,
        H,
        [
          [0, '#4a2d3f'],
          [1, '#24151f'],
        ],
        [0, H * 0.74, W, H * 0.26],
      );
      gift(p, W * 0.3, H * 0.84, W * 0.2, H * 0.26, '#b76c87', '#e6bf7d');
      gift(p, W * 0.55, H * 0.88, W * 0.26, H * 0.36, '#81719f', '#f0d2a0');
      gift(p, W * 0.77, H * 0.86, W * 0.15, H * 0.2, '#efe0d2', '#b76c87');
      gift(p, W * 0.12, H * 0.9, W * 0.12, H * 0.14, '#c69b62', '#fff0d8');
      p.stars(160, [0, 0, W, H * 0.6], ['#ffe6b0', '#ffd1e0'], 2.4);
      petals(p, 30, [0, H * 0.75, W, H], ['#d99bb0', '#e9b6c9'], 10);
      p.paint({
        layers: [
          [20, 0.9],
          [10, 0.7],
          [4, 0.45],
        ],
        jitter: 12,
      });
      p.bokeh(30, [0, 0, W, H], ['#ffd69c', '#f7b5c8'], 4, 18, 0.3);
      p.finish({ vignette: 0.45, warmth: '#0f0911' });
    },

    // Our book: an open journal, a quill, an ink pot and a pressed flower.
    bookUs(p) {
      const { W, H, ctx } = p;
      p.vertical([
        [0, '#d8b7a0'],
        [1, '#a8786a'],
      ]);
      for (let i = 0; i < 50; i++) p.glow(p.r(W), p.r(H), p.r(60, 200), p.pick(['#e5c8b2', '#b5887a', '#cfa590']), 0.25);
      p.glow(W * 0.2, H * 0.15, H * 0.7, '#ffe6bf', 0.5);
      const cx = W * 0.5;
      const cy = H * 0.55;
      const pw = W * 0.34;
      const ph = H * 0.62;
      ctx.save();
      p.shadow(60, 'rgba(60,30,30,.45)', 0, 24);
      ctx.fillStyle = '#7a3f4f';
      p.roundRect(cx - pw - 18, cy - ph / 2 - 14, pw * 2 + 36, ph + 30, 14);
      ctx.fill();
      p.noShadow();
      for (const side of [-1, 1]) {
        const g = ctx.createLinearGradient(cx, 0, cx + side * pw, 0);
        g.addColorStop(0, '#e9dcc8');
        g.addColorStop(0.12, '#fbf5ea');
        g.addColorStop(1, '#f5ecdf');
        ctx.fillStyle = g;
        ctx.beginPath();
        ctx.moveTo(cx, cy - ph / 2 + 10);
        ctx.quadraticCurveTo(cx + side * pw * 0.5, cy - ph / 2 - 12, cx + side * pw, cy - ph / 2);
        ctx.lineTo(cx + side * pw, cy + ph / 2);
        ctx.quadraticCurveTo(cx + side * pw * 0.5, cy + ph / 2 - 14, cx, cy + ph / 2 + 4);
        ctx.closePath();
        ctx.fill();
      }
      handwriting(p, cx - pw * 0.86, cy - ph * 0.34, pw * 0.7, 11, ph * 0.058, 'rgba(94,60,76,.6)', 2.4);
      handwriting(p, cx + pw * 0.16, cy - ph * 0.34, pw * 0.7, 5, ph * 0.058, 'rgba(94,60,76,.6)', 2.4);
      ctx.restore();
      const fx = cx + pw * 0.5;
      const fy = cy + ph * 0.18;
      ctx.strokeStyle = '#6f7b5e';
      ctx.lineWidth = 3;
      ctx.beginPath();
      ctx.moveTo(fx - 40, fy + 70);
      ctx.quadraticCurveTo(fx - 10, fy + 20, fx, fy);
      ctx.stroke();
      for (let k = 0; k < 6; k++) {
        ctx.save();
        ctx.translate(fx, fy);
        ctx.rotate((k / 6) * PI * 2);
        ctx.fillStyle = 'rgba(201,120,150,.85)';
        ctx.beginPath();
        ctx.ellipse(16, 0, 16, 8, 0, 0, PI * 2);
        ctx.fill();
        ctx.restore();
      }
      ctx.fillStyle = '#e6b45f';
      ctx.beginPath();
      ctx.arc(fx, fy, 7, 0, PI * 2);
      ctx.fill();
      ctx.save();
      ctx.translate(W * 0.82, H * 0.3);
      ctx.rotate(0.75);
      p.shadow(16, 'rgba(50,30,30,.35)', 6, 10);
      const fg = ctx.createLinearGradient(-H * 0.3, 0, H * 0.3, 0);
      fg.addColorStop(0, '#fff8f0');
      fg.addColorStop(1, '#d9c6d6');
      ctx.fillStyle = fg;
      ctx.beginPath();
      ctx.moveTo(-H * 0.32, 0);
      ctx.quadraticCurveTo(0, -H * 0.07, H * 0.3, -4);
      ctx.quadraticCurveTo(0, H * 0.05, -H * 0.32, 0);
      ctx.fill();
      p.noShadow();
      ctx.strokeStyle = 'rgba(120,90,100,.6)';
      ctx.lineWidth = 2;
      ctx.beginPath();
      ctx.moveTo(-H * 0.36, 2);
      ctx.lineTo(H * 0.3, -3);
      ctx.stroke();
      ctx.restore();
      ctx.save();
      p.shadow(24, 'rgba(40,20,25,.45)', 6, 10);
      ctx.fillStyle = '#2d202d';
      p.roundRect(W * 0.86, H * 0.62, W * 0.08, H * 0.14, 12);
      ctx.fill();
      p.noShadow();
      ctx.fillStyle = '#4b3446';
      ctx.fillRect(W * 0.875, H * 0.6, W * 0.05, H * 0.03);
      p.glow(W * 0.88, H * 0.66, 24, '#ffffff', 0.25);
      ctx.restore();
      petals(p, 26, [0, 0, W, H], ['#d99bb0', '#c5b7da', '#eac2a8'], 12);
      p.paint({
        layers: [
          [18, 0.9],
          [9, 0.7],
          [4, 0.5],
        ],
        jitter: 9,
      });
      p.finish({ vignette: 0.3, warmth: '#4a2530' });
    },

    // A starry sky with a nebula and our constellation: dividers, the constellation and the footer.
    divider(p) {
      const { W, H, ctx } = p;
      nightSky(p, { top: '#120e22', mid: '#241a39', low: '#3c2647', horizon: '#5d3650', at: 0.95 });
      for (let i = 0; i < 8; i++)
        p.cloud(p.r(W), p.r(H), p.r(W * 0.2, W * 0.5), p.r(H * 0.08, H * 0.2), p.pick(['#7c4f8a', '#b0627f', '#4f5b9a']), 0.13, 40);
      milkyWay(p, 0, H * 0.85, W, H * 0.15, H * 0.36, { dust: false });
      p.stars(400, [0, 0, W, H], undefined, 1.4);
      p.paint({
        layers: [
          [20, 0.85],
          [9, 0.6],
          [4, 0.4],
        ],
        jitter: 10,
      });
      milkyWay(p, 0, H * 0.85, W, H * 0.15, H * 0.36, { glow: false });
      p.stars(1300, [0, 0, W, H], undefined, 2.3, undefined, true);
      const pts = [
        [0.5, 0.7],
        [0.36, 0.52],
        [0.33, 0.36],
        [0.41, 0.27],
        [0.5, 0.36],
        [0.59, 0.27],
        [0.67, 0.36],
        [0.64, 0.52],
      ].map(([x, y]) => [x * W, y * H]);
      ctx.strokeStyle = 'rgba(255,226,236,.35)';
      ctx.lineWidth = 2;
      ctx.beginPath();
      pts.forEach(([x, y], i) => (i ? ctx.lineTo(x, y) : ctx.moveTo(x, y)));
      ctx.closePath();
      ctx.stroke();
      for (const [x, y] of pts) {
        p.glow(x, y, 30, '#ffd9e6', 0.6);
        ctx.fillStyle = '#fff8f2';
        ctx.beginPath();
        ctx.arc(x, y, 3.5, 0, PI * 2);
        ctx.fill();
      }
      ctx.strokeStyle = 'rgba(255,240,230,.5)';
      ctx.lineWidth = 2;
      for (let i = 0; i < 3; i++) {
        const x = p.r(W * 0.1, W * 0.9);
        const y = p.r(H * 0.05, H * 0.4);
        const g = ctx.createLinearGradient(x, y, x - 160, y + 70);
        g.addColorStop(0, 'rgba(255,244,230,.8)');
        g.addColorStop(1, 'rgba(255,244,230,0)');
        ctx.strokeStyle = g;
        ctx.beginPath();
        ctx.moveTo(x, y);
        ctx.lineTo(x - 160, y + 70);
        ctx.stroke();
      }
      p.finish({ vignette: 0.42, warmth: '#0a0712' });
    },

    // A wish: soft folds of fabric in its colours, a band of lace and, for some, embroidered flowers.
    wish(p, { deep, base, light, lace = '#fff4ee', flowers = null, buttons = false }) {
      const { W, H, ctx } = p;
      p.vertical([
        [0, deep],
        [0.45, base],
        [1, deep],
      ]);
      p.glow(W * 0.35, H * 0.3, W * 0.8, light, 0.45);
      ctx.save();
      ctx.filter = 'blur(14px)';
      ctx.lineCap = 'round';
      for (let i = 0; i < 16; i++) {
        const x = p.r(-W * 0.1, W * 1.1);
        const bend = p.r(-W * 0.25, W * 0.25);
        ctx.globalAlpha = p.r(0.18, 0.42);
        ctx.strokeStyle = i % 2 ? light : deep;
        ctx.lineWidth = p.r(W * 0.04, W * 0.14);
        ctx.beginPath();
        ctx.moveTo(x, -H * 0.05);
        ctx.bezierCurveTo(x + bend, H * 0.3, x - bend, H * 0.7, x + bend * 0.4, H * 1.05);
        ctx.stroke();
      }
      ctx.restore();
      // The lace: a scalloped band across the upper third.
      const bandY = (x) => H * 0.3 + Math.sin((x / W) * PI * 1.2 + 0.4) * H * 0.06;
      ctx.save();
      ctx.globalAlpha = 0.55;
      ctx.strokeStyle = lace;
      ctx.lineWidth = 2;
      for (let x = -20; x < W + 40; x += 34) {
        ctx.beginPath();
        ctx.arc(x, bandY(x), 17, 0, PI);
        ctx.stroke();
        ctx.beginPath();
        ctx.arc(x, bandY(x) - 10, 5, 0, PI * 2);
        ctx.stroke();
      }
      ctx.globalAlpha = 0.3;
      ctx.fillStyle = lace;
      ctx.beginPath();
      ctx.moveTo(0, bandY(0) - 26);
      for (let x = 0; x <= W; x += 20) ctx.lineTo(x, bandY(x) - 26);
      for (let x = W; x >= 0; x -= 20) ctx.lineTo(x, bandY(x) - 34);
      ctx.closePath();
      ctx.fill();
      ctx.restore();
      if (flowers) {
        for (let i = 0; i < 46; i++) {
          const x = p.r(W);
          const y = bandY(x) + p.r(20, H * 0.6) * (p.r(1) < 0.6 ? 0.35 : 1);
          const s = p.r(6, 13);
          ctx.fillStyle = p.pick(flowers);
          for (let k = 0; k < 5; k++) {
            ctx.beginPath();
            ctx.arc(x + Math.cos((k * 2 * PI) / 5) * s * 0.7, y + Math.sin((k * 2 * PI) / 5) * s * 0.7, s * 0.5, 0, PI * 2);
            ctx.fill();
          }
          ctx.fillStyle = '#fff6d8';
          ctx.beginPath();
          ctx.arc(x, y, s * 0.32, 0, PI * 2);
          ctx.fill();
        }
      }
      if (buttons) {
        for (let i = 0; i < 5; i++) {
          const y = H * (0.46 + i * 0.1);
          p.glow(W * 0.5, y, 18, '#ffffff', 0.5);
          ctx.fillStyle = '#f4efe9';
          ctx.beginPath();
          ctx.arc(W * 0.5, y, 9, 0, PI * 2);
          ctx.fill();
        }
      }
      p.paint({
        layers: [
          [18, 0.85],
          [8, 0.6],
          [4, 0.4],
        ],
        jitter: 9,
      });
      p.finish({ vignette: 0.3, grain: 7, warmth: deep });
    },

    // The game card: a small caped figure with a lantern on a hill under the Milky Way.
    skyGame(p) {
      const { W, H, ctx } = p;
      nightSky(p, { top: '#0d1630', mid: '#26305a', low: '#6b5a8e', horizon: '#f2b98f', at: 0.72 });
      milkyWay(p, W * 0.05, H * 0.7, W * 0.95, H * 0.05, H * 0.32, { dust: false });
      p.stars(280, [0, 0, W, H * 0.72], undefined, 1.6, (x, y) => 1 - y / (H * 0.8));
      p.cloud(W * 0.3, H * 0.6, W * 0.6, H * 0.1, '#c99ab8', 0.18, 50);
      p.ridge(H * 0.74, H * 0.05, 380, '#3b3563', 2.2);
      const fx = W * 0.56;
      const fy = p.ridgeY(fx, H * 0.82, H * 0.07, 300, 5.1) + 4;
      p.ridge(H * 0.82, H * 0.07, 300, '#221d3d', 5.1);
      // The figure: a cape, a small head, a lantern held out.
      ctx.fillStyle = '#f3ead8';
      ctx.beginPath();
      ctx.moveTo(fx, fy - H * 0.11);
      ctx.quadraticCurveTo(fx + W * 0.045, fy - H * 0.04, fx + W * 0.05, fy);
      ctx.lineTo(fx - W * 0.05, fy);
      ctx.quadraticCurveTo(fx - W * 0.045, fy - H * 0.04, fx, fy - H * 0.11);
      ctx.fill();
      ctx.fillStyle = '#2a2140';
      ctx.beginPath();
      ctx.arc(fx, fy - H * 0.12, H * 0.022, 0, PI * 2);
      ctx.fill();
      p.glow(fx + W * 0.06, fy - H * 0.06, H * 0.16, '#ffd58f', 0.7, 'lighter');
      ctx.fillStyle = '#fff2c8';
      ctx.beginPath();
      ctx.arc(fx + W * 0.06, fy - H * 0.06, H * 0.012, 0, PI * 2);
      ctx.fill();
      fireflies(p, 44, [0, H * 0.45, W, H * 0.95], '#ffe2a8');
      p.paint({
        layers: [
          [20, 0.9],
          [10, 0.7],
          [4, 0.45],
        ],
        jitter: 12,
      });
      p.finish({ vignette: 0.45, warmth: '#0a0716' });
    },

    // A book cover: a painted ground, a frame, the title and the author, and a small emblem.
    cover(p, { ground, deep, ink, title, author, emblem }) {
      const { W, H, ctx } = p;
      p.vertical([
        [0, ground],
        [1, deep],
      ]);
      for (let i = 0; i < 30; i++) p.glow(p.r(W), p.r(H), p.r(40, 160), p.pick([ground, deep, '#ffffff']), 0.12);
      if (emblem === 'moon') moon(p, W * 0.5, H * 0.58, W * 0.16, '#fff1da');
      if (emblem === 'star') {
        p.stars(120, [0, H * 0.35, W, H * 0.85], ['#fff6e0'], 2.2);
        p.glow(W * 0.62, H * 0.56, W * 0.22, '#ffe6a8', 0.6, 'lighter');
      }
      if (emblem === 'lily') {
        for (let i = 0; i < 7; i++) sprig(p, W * (0.3 + i * 0.07), H * 0.82, H * p.r(0.18, 0.3), -PI / 2 + p.r(-0.4, 0.4), '#5f7a5c', '#8fb08a');
        for (let i = 0; i < 5; i++) p.glow(W * (0.32 + i * 0.09), H * p.r(0.55, 0.62), W * 0.05, '#f7f1ff', 0.85);
      }
      p.paint({
        layers: [
          [14, 0.8],
          [6, 0.5],
        ],
        jitter: 7,
      });
      ctx.save();
      ctx.strokeStyle = ink;
      ctx.globalAlpha = 0.7;
      ctx.lineWidth = 3;
      ctx.strokeRect(W * 0.07, H * 0.05, W * 0.86, H * 0.9);
      ctx.globalAlpha = 1;
      ctx.fillStyle = ink;
      ctx.textAlign = 'center';
      ctx.font = `600 ${Math.round(W * 0.085)}px Georgia, 'DejaVu Serif', serif`;
      const words = title.split(' ');
      const lines = [];
      for (const word of words) {
        const last = lines[lines.length - 1];
        if (last && ctx.measureText(`${last} ${word}`).width < W * 0.74) lines[lines.length - 1] = `${last} ${word}`;
        else lines.push(word);
      }
      lines.forEach((line, i) => ctx.fillText(line, W / 2, H * 0.16 + i * W * 0.1));
      ctx.font = `italic ${Math.round(W * 0.05)}px Georgia, 'DejaVu Serif', serif`;
      ctx.fillText(author, W / 2, H * 0.9);
      ctx.restore();
      p.finish({ vignette: 0.25, grain: 6, warmth: deep });
    },
  };

  window.VeluneScenes = scenes;
})();
