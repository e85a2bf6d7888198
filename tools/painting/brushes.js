// Brush toolkit that runs inside the headless browser: seeded randomness, noise, composition
// helpers and the painterly re-render that turns a flat composition into brush strokes.
(function () {
  function mulberry32(seed) {
    let a = seed >>> 0;
    return function () {
      a = (a + 0x6d2b79f5) >>> 0;
      let t = a;
      t = Math.imul(t ^ (t >>> 15), t | 1);
      t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }

  // Value noise on a hashed lattice, smooth enough for flow fields and ridgelines.
  function makeNoise(seed) {
    const rand = mulberry32(seed);
    const perm = new Uint8Array(512);
    const vals = new Float32Array(256);
    for (let i = 0; i < 256; i++) {
      perm[i] = i;
      vals[i] = rand();
    }
    for (let i = 255; i > 0; i--) {
      const j = Math.floor(rand() * (i + 1));
      [perm[i], perm[j]] = [perm[j], perm[i]];
    }
    for (let i = 0; i < 256; i++) perm[i + 256] = perm[i];
    const at = (x, y) => vals[perm[(x & 255) + perm[y & 255]]];
    const fade = (t) => t * t * (3 - 2 * t);
    function noise(x, y) {
      const xi = Math.floor(x);
      const yi = Math.floor(y);
      const xf = fade(x - xi);
      const yf = fade(y - yi);
      const a = at(xi, yi) + (at(xi + 1, yi) - at(xi, yi)) * xf;
      const b = at(xi, yi + 1) + (at(xi + 1, yi + 1) - at(xi, yi + 1)) * xf;
      return a + (b - a) * yf;
    }
    function fbm(x, y, octaves = 4) {
      let sum = 0;
      let amp = 0.5;
      let freq = 1;
      for (let o = 0; o < octaves; o++) {
        sum += amp * noise(x * freq, y * freq);
        freq *= 2;
        amp *= 0.5;
      }
      return sum / (1 - Math.pow(0.5, octaves));
    }
    return { noise, fbm };
  }

  function hexToRgb(hex) {
    const h = hex.replace('#', '');
    return [parseInt(h.slice(0, 2), 16), parseInt(h.slice(2, 4), 16), parseInt(h.slice(4, 6), 16)];
  }
  function rgba(hex, a = 1) {
    const [r, g, b] = hexToRgb(hex);
    return `rgba(${r},${g},${b},${a})`;
  }
  function mix(h1, h2, t) {
    const a = hexToRgb(h1);
    const b = hexToRgb(h2);
    const c = a.map((v, i) => Math.round(v + (b[i] - v) * t));
    return '#' + c.map((v) => v.toString(16).padStart(2, '0')).join('');
  }

  function createPainter(width, height, seed) {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const ctx = canvas.getContext('2d', { willReadFrequently: true });
    const rand = mulberry32(seed);
    const { noise, fbm } = makeNoise(seed * 7 + 3);
    const W = width;
    const H = height;
    const r = (a = 1, b) => (b === undefined ? rand() * a : a + rand() * (b - a));
    const pick = (list) => list[Math.floor(rand() * list.length)];

    const p = {
      canvas,
      ctx,
      W,
      H,
      rand,
      r,
      pick,
      noise,
      fbm,
      rgba,
      mix,

      vertical(stops) {
        const g = ctx.createLinearGradient(0, 0, 0, H);
        for (const [at, color] of stops) g.addColorStop(at, color);
        ctx.fillStyle = g;
        ctx.fillRect(0, 0, W, H);
      },

      linear(x0, y0, x1, y1, stops, rect = [0, 0, W, H]) {
        const g = ctx.createLinearGradient(x0, y0, x1, y1);
        for (const [at, color] of stops) g.addColorStop(at, color);
        ctx.fillStyle = g;
        ctx.fillRect(...rect);
      },

      glow(x, y, radius, color, alpha = 1, mode = 'source-over') {
        ctx.save();
        ctx.globalCompositeOperation = mode;
        const g = ctx.createRadialGradient(x, y, 0, x, y, radius);
        g.addColorStop(0, rgba(color, alpha));
        g.addColorStop(0.45, rgba(color, alpha * 0.45));
        g.addColorStop(1, rgba(color, 0));
        ctx.fillStyle = g;
        ctx.fillRect(x - radius, y - radius, radius * 2, radius * 2);
        ctx.restore();
      },

      // Soft cloud made of overlapping transparent discs whose density follows the noise.
      cloud(cx, cy, w, h, color, alpha = 0.35, puffs = 40) {
        ctx.save();
        for (let i = 0; i < puffs; i++) {
          const x = cx + (rand() - 0.5) * w;
          const y = cy + (rand() - 0.5) * h * (1 - Math.abs(x - cx) / w);
          const rad = h * (0.25 + rand() * 0.5);
          p.glow(x, y, rad, color, alpha * (0.4 + rand() * 0.6));
        }
        ctx.restore();
      },

      // Star field; `sparkle` adds the small cross of light, kept for strokes laid after the brush pass.
      stars(count, area = [0, 0, W, H], colors = ['#fff6e8', '#ffe6f0', '#e8e4ff'], maxSize = 2.2, density, sparkle = false) {
        const [x0, y0, x1, y1] = area;
        for (let i = 0; i < count; i++) {
          const x = x0 + rand() * (x1 - x0);
          const y = y0 + rand() * (y1 - y0);
          if (density && rand() > density(x, y)) continue;
          const size = Math.pow(rand(), 3) * maxSize + 0.4;
          const c = pick(colors);
          ctx.fillStyle = rgba(c, 0.55 + rand() * 0.45);
          ctx.beginPath();
          ctx.arc(x, y, size, 0, Math.PI * 2);
          ctx.fill();
          if (size > maxSize * 0.6) p.glow(x, y, size * 7, c, 0.35);
          if (sparkle && size > maxSize * 0.6) {
            ctx.strokeStyle = rgba(c, 0.35);
            ctx.lineWidth = 0.7;
            ctx.beginPath();
            ctx.moveTo(x - size * 5, y);
            ctx.lineTo(x + size * 5, y);
            ctx.moveTo(x, y - size * 5);
            ctx.lineTo(x, y + size * 5);
            ctx.stroke();
          }
        }
      },

      // A ridgeline filled down to the bottom edge: hills, fields, far woods.
      ridge(baseY, amp, scale, fill, seedShift = 0, octaves = 4) {
        ctx.beginPath();
        ctx.moveTo(0, H);
        for (let x = 0; x <= W; x += 4) {
          const y = baseY - amp * (fbm(x / scale + seedShift, seedShift * 0.37, octaves) - 0.5) * 2;
          ctx.lineTo(x, y);
        }
        ctx.lineTo(W, H);
        ctx.closePath();
        ctx.fillStyle = fill;
        ctx.fill();
      },

      ridgeY(x, baseY, amp, scale, seedShift = 0, octaves = 4) {
        return baseY - amp * (fbm(x / scale + seedShift, seedShift * 0.37, octaves) - 0.5) * 2;
      },

      tree(x, y, height, color) {
        ctx.save();
        ctx.fillStyle = color;
        ctx.strokeStyle = color;
        ctx.lineCap = 'round';
        const branch = (bx, by, len, angle, width, depth) => {
          const ex = bx + Math.cos(angle) * len;
          const ey = by + Math.sin(angle) * len;
          ctx.lineWidth = width;
          ctx.beginPath();
          ctx.moveTo(bx, by);
          ctx.lineTo(ex, ey);
          ctx.stroke();
          if (depth <= 0) {
            ctx.beginPath();
            ctx.arc(ex, ey, len * 0.9, 0, Math.PI * 2);
            ctx.fill();
            return;
          }
          const n = 2 + (rand() < 0.4 ? 1 : 0);
          for (let i = 0; i < n; i++) {
            branch(ex, ey, len * (0.62 + rand() * 0.18), angle + (rand() - 0.5) * 1.3, width * 0.68, depth - 1);
          }
        };
        branch(x, y, height * 0.32, -Math.PI / 2 + (rand() - 0.5) * 0.2, height * 0.05, 4);
        ctx.restore();
      },

      // Rounded rectangle path helper.
      roundRect(x, y, w, h, rad) {
        ctx.beginPath();
        ctx.moveTo(x + rad, y);
        ctx.arcTo(x + w, y, x + w, y + h, rad);
        ctx.arcTo(x + w, y + h, x, y + h, rad);
        ctx.arcTo(x, y + h, x, y, rad);
        ctx.arcTo(x, y, x + w, y, rad);
        ctx.closePath();
      },

      shadow(blur, color, ox = 0, oy = 0) {
        ctx.shadowBlur = blur;
        ctx.shadowColor = color;
        ctx.shadowOffsetX = ox;
        ctx.shadowOffsetY = oy;
      },

      noShadow() {
        ctx.shadowBlur = 0;
        ctx.shadowColor = 'transparent';
        ctx.shadowOffsetX = 0;
        ctx.shadowOffsetY = 0;
      },

      heart(x, y, size, fill) {
        ctx.save();
        ctx.translate(x, y);
        ctx.scale(size / 32, size / 32);
        ctx.beginPath();
        ctx.moveTo(0, 10);
        ctx.bezierCurveTo(-26, -8, -12, -28, 0, -14);
        ctx.bezierCurveTo(12, -28, 26, -8, 0, 10);
        ctx.closePath();
        ctx.fillStyle = fill;
        ctx.fill();
        ctx.restore();
      },

      bokeh(count, area, colors, minR, maxR, alpha = 0.35) {
        const [x0, y0, x1, y1] = area;
        ctx.save();
        ctx.globalCompositeOperation = 'screen';
        for (let i = 0; i < count; i++) {
          const x = x0 + rand() * (x1 - x0);
          const y = y0 + rand() * (y1 - y0);
          const rad = minR + Math.pow(rand(), 2) * (maxR - minR);
          const c = pick(colors);
          const g = ctx.createRadialGradient(x, y, 0, x, y, rad);
          g.addColorStop(0, rgba(c, alpha));
          g.addColorStop(0.7, rgba(c, alpha * 0.8));
          g.addColorStop(1, rgba(c, 0));
          ctx.fillStyle = g;
          ctx.beginPath();
          ctx.arc(x, y, rad, 0, Math.PI * 2);
          ctx.fill();
        }
        ctx.restore();
      },

      // Painterly re-render: strokes sampled from the flat composition, coarse to fine, laid along
      // the contours (perpendicular to the colour gradient) with a noise flow where the image is flat.
      paint({
        layers = [
          [22, 0.9],
          [11, 0.75],
          [5, 0.6],
        ],
        jitter = 10,
        alpha = 0.82,
        flowScale = 260,
      } = {}) {
        const src = ctx.getImageData(0, 0, W, H).data;
        const lum = new Float32Array(W * H);
        for (let i = 0; i < W * H; i++) lum[i] = 0.299 * src[i * 4] + 0.587 * src[i * 4 + 1] + 0.114 * src[i * 4 + 2];
        const L = (x, y) => lum[Math.min(H - 1, Math.max(0, y)) * W + Math.min(W - 1, Math.max(0, x))];
        const sample = (x, y) => {
          const i = (Math.min(H - 1, Math.max(0, Math.round(y))) * W + Math.min(W - 1, Math.max(0, Math.round(x)))) * 4;
          return [src[i], src[i + 1], src[i + 2]];
        };
        ctx.lineCap = 'round';
        for (const [size, coverage] of layers) {
          const count = Math.round(((W * H) / (size * size)) * coverage * 1.6);
          for (let n = 0; n < count; n++) {
            const x = rand() * W;
            const y = rand() * H;
            const xi = Math.round(x);
            const yi = Math.round(y);
            const step = Math.max(2, Math.round(size / 2));
            const gx = L(xi + step, yi) - L(xi - step, yi);
            const gy = L(xi, yi + step) - L(xi, yi - step);
            const mag = Math.hypot(gx, gy);
            // Fine layers only touch places with detail, so flat skies keep their broad strokes.
            if (size < 12 && mag < 6 && rand() > 0.25) continue;
            let angle = mag > 4 ? Math.atan2(gy, gx) + Math.PI / 2 : fbm(x / flowScale, y / flowScale, 3) * Math.PI * 4;
            angle += (rand() - 0.5) * 0.35;
            const [cr, cg, cb] = sample(x, y);
            const j = (rand() - 0.5) * jitter;
            const warm = (rand() - 0.5) * jitter * 0.5;
            const len = size * (1.2 + rand() * 1.6);
            const width = size * (0.35 + rand() * 0.35);
            ctx.strokeStyle = `rgba(${Math.max(0, Math.min(255, cr + j + warm))},${Math.max(0, Math.min(255, cg + j))},${Math.max(0, Math.min(255, cb + j - warm))},${alpha * (0.7 + rand() * 0.3)})`;
            ctx.lineWidth = width;
            const dx = Math.cos(angle) * len * 0.5;
            const dy = Math.sin(angle) * len * 0.5;
            const bend = (rand() - 0.5) * width;
            ctx.beginPath();
            ctx.moveTo(x - dx, y - dy);
            ctx.quadraticCurveTo(x - dy * 0.2 + bend, y + dx * 0.2 + bend, x + dx, y + dy);
            ctx.stroke();
          }
        }
      },

      // Canvas weave and a warm vignette, the last touch of every painting.
      finish({ vignette = 0.35, grain = 10, warmth = '#3a1f2a' } = {}) {
        const img = ctx.getImageData(0, 0, W, H);
        const d = img.data;
        for (let y = 0; y < H; y++) {
          for (let x = 0; x < W; x++) {
            const i = (y * W + x) * 4;
            const weave = (Math.sin(x * 1.9) + Math.sin(y * 2.3)) * 0.9 + (rand() - 0.5) * grain;
            d[i] += weave;
            d[i + 1] += weave;
            d[i + 2] += weave;
          }
        }
        ctx.putImageData(img, 0, 0);
        const g = ctx.createRadialGradient(W / 2, H / 2, Math.min(W, H) * 0.35, W / 2, H / 2, Math.hypot(W, H) * 0.62);
        g.addColorStop(0, rgba(warmth, 0));
        g.addColorStop(1, rgba(warmth, vignette));
        ctx.fillStyle = g;
        ctx.fillRect(0, 0, W, H);
      },
    };
    return p;
  }

  window.VelunePaint = { createPainter, mulberry32, makeNoise, rgba, mix };
})();
