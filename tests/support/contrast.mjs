// Text contrast measured over what is painted behind it: each visible text's colour is taken from
// the page, the background from a screenshot of the same view with every glyph made transparent
// (gradients, paintings and veils included), then compared pixel by pixel along its lines.

// The texts in view: the boxes of their lines, their colour and what the ancestors' opacity
// leaves of it, their size. Hidden, decorative (aria-hidden) and disabled texts are left out.
function collectTexts(exempt) {
  const out = [];
  const vw = innerWidth;
  const vh = innerHeight;
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, {
    acceptNode: (n) => (n.nodeValue.trim() ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_REJECT),
  });
  const seen = new Map();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement;
    if (!el || el.closest('[aria-hidden="true"], script, style, noscript, [hidden], :disabled, [inert]')) continue;
    if (exempt && el.closest(exempt)) continue;
    const style = getComputedStyle(el);
    if (style.visibility !== 'visible') continue;
    const fill = style.webkitTextFillColor || style.color;
    const rgba = (fill.match(/[\d.]+/g) || []).map(Number);
    if (rgba.length < 3 || (rgba.length === 4 && rgba[3] === 0)) continue;
    let opacity = 1;
    for (let e = el; e; e = e.parentElement) opacity *= Number(getComputedStyle(e).opacity);
    if (opacity < 0.05) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const boxes = [...range.getClientRects()]
      .map((r) => ({ x: Math.max(0, r.left), y: Math.max(0, r.top), r: Math.min(vw, r.right), b: Math.min(vh, r.bottom) }))
      .filter((r) => r.r - r.x >= 2 && r.b - r.y >= 4)
      // A line under another layer (the dock, the header) is not what one reads there.
      .filter((r) => {
        const hit = document.elementFromPoint((r.x + r.r) / 2, (r.y + r.b) / 2);
        return hit && (el.contains(hit) || hit.contains(el));
      });
    if (!boxes.length) continue;
    // Clipped away (visually hidden text, overflow): the box is tiny or outside every clip.
    const own = el.getBoundingClientRect();
    if (own.width <= 1 || own.height <= 1) continue;
    const item = seen.get(el) || {
      text: '',
      where: [el, el.parentElement]
        .map((e) => (e.id ? `#${e.id}` : `${e.tagName.toLowerCase()}.${[...e.classList].join('.')}`))
        .reverse()
        .join(' > '),
      colour: [rgba[0], rgba[1], rgba[2], (rgba[3] ?? 1) * opacity],
      size: parseFloat(style.fontSize),
      weight: Number(style.fontWeight) || 400,
      boxes: [],
    };
    item.text = `${item.text} ${node.nodeValue.trim()}`.trim().slice(0, 60);
    item.boxes.push(...boxes);
    seen.set(el, item);
  }
  for (const item of seen.values()) out.push(item);
  return out;
}

const HIDE_GLYPHS =
  '*, *::before, *::after, *::placeholder { color: transparent !important; -webkit-text-fill-color: transparent !important; ' +
  'text-shadow: none !important; text-decoration-color: transparent !important; caret-color: transparent !important; }';

// Per text: the contrast most of its line pixels reach (the 10th percentile, so that a sparkle
// of decor does not decide) against its blended colour.
function measure([png, items]) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onerror = () => reject(new Error('screenshot not decoded'));
    img.onload = () => {
      const canvas = document.createElement('canvas');
      canvas.width = img.width;
      canvas.height = img.height;
      const g = canvas.getContext('2d', { willReadFrequently: true });
      g.drawImage(img, 0, 0);
      const { data, width } = g.getImageData(0, 0, img.width, img.height);
      const lin = (c) => {
        const s = c / 255;
        return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      };
      const lum = (r, gr, b) => 0.2126 * lin(r) + 0.7152 * lin(gr) + 0.0722 * lin(b);
      resolve(
        items.map((item) => {
          const [tr, tg, tb, ta] = item.colour;
          const ratios = [];
          for (const box of item.boxes)
            for (let y = Math.floor(box.y); y < box.b; y += 2)
              for (let x = Math.floor(box.x); x < box.r; x += 2) {
                const i = (y * width + x) * 4;
                const [br, bg, bb] = [data[i], data[i + 1], data[i + 2]];
                const fg = lum(tr * ta + br * (1 - ta), tg * ta + bg * (1 - ta), tb * ta + bb * (1 - ta));
                const back = lum(br, bg, bb);
                ratios.push((Math.max(fg, back) + 0.05) / (Math.min(fg, back) + 0.05));
              }
          ratios.sort((p, q) => p - q);
          return { ...item, ratio: ratios.length ? ratios[Math.floor(ratios.length * 0.1)] : Infinity };
        }),
      );
    };
    img.src = `data:image/png;base64,${png}`;
  });
}

// Large text: 24 px, or 18.66 px from bold on.
export const needed = ({ size, weight }) => (size >= 24 || (size >= 18.66 && weight >= 700) ? 3 : 4.5);

// The texts of the view `page` shows now that fall short, measured on `scratch` (a blank page);
// `exempt` (a selector) names texts that need no contrast (a logotype).
export async function shortfalls(page, scratch, exempt = '') {
  const items = await page.evaluate(collectTexts, exempt);
  const style = await page.addStyleTag({ content: HIDE_GLYPHS });
  // Painted backgrounds (CSS pictures, too) may still arrive: shot again until two agree.
  const shoot = () => page.screenshot({ animations: 'disabled', caret: 'hide' });
  let shot = await shoot();
  for (let i = 0; i < 20; i += 1) {
    const again = await shoot();
    if (again.equals(shot)) break;
    shot = again;
  }
  const png = shot.toString('base64');
  await style.evaluate((node) => node.remove());
  const measured = await scratch.evaluate(measure, [png, items]);
  return measured
    .filter((m) => m.ratio < needed(m))
    .map((m) => ({
      where: m.where,
      text: m.text,
      colour: m.colour.map((c) => Math.round(c * 100) / 100).join(','),
      ratio: Math.round(m.ratio * 100) / 100,
      needed: needed(m),
    }));
}
