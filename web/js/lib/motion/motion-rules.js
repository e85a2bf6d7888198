// The numbers of the decor, free of the DOM: particle counts and their random custom properties,
// the glyphs of each burst, a section's offset from the viewport's centre, the counters' easing,
// the staggers and the pointer-driven offsets. `r` is a source of uniform numbers in 0 … 1.

export const FLOAT_GLYPHS = Object.freeze(['♡', '✦', '❀', '♡', '✧', '❦']);
export const POLISH_GLYPHS = Object.freeze(['♡', '✦', '❀', '✧', '♡', '·', '❦']);
export const POLISH_TONES = Object.freeze(['#c9829c', '#9b89b9', '#cba36f', '#c9829c']);
export const CLICK_HEART_GLYPHS = Object.freeze(['♡', '✦', '♡']);
export const CHARM_GLYPHS = Object.freeze(['♡', '✦', '♡']);
export const ORNAMENT_GLYPHS = Object.freeze(['♡', '✦', '❀']);
export const DIVIDER_HEART_GLYPHS = Object.freeze(['♥', '♡', '♥']);
const BURST_GLYPHS = ['♡', '✦', '·'];

const fixed = (value, digits) => Number(value).toFixed(digits);

export function floatCount(viewportWidth) {
  if (viewportWidth < 700) return 7;
  return viewportWidth < 1100 ? 10 : 13;
}

export function polishParticleCount(viewportWidth) {
  if (viewportWidth < 700) return 8;
  return viewportWidth < 1100 ? 11 : 15;
}

// One drifting glyph of the romance layer.
export function floatGlyph(i, r) {
  return {
    className: `app53-float app53-float--${i % 3}`,
    glyph: FLOAT_GLYPHS[i % FLOAT_GLYPHS.length],
    vars: {
      '--x': `${fixed(5 + r() * 90, 2)}%`,
      '--size': `${fixed(0.48 + r() * 0.55, 3)}rem`,
      '--duration': `${fixed(18 + r() * 15, 2)}s`,
      '--delay': `${fixed(-r() * 22, 2)}s`,
      '--drift': `${fixed(-34 + r() * 68, 1)}px`,
      '--opacity': fixed(0.1 + r() * 0.1, 3),
    },
  };
}

// One particle of the polish layer.
export function polishParticle(i, r) {
  return {
    className: 'vl-ambient-particle',
    glyph: POLISH_GLYPHS[i % POLISH_GLYPHS.length],
    vars: {
      '--x': `${fixed(4 + r() * 92, 2)}%`,
      '--size': `${fixed(0.44 + r() * 0.48, 3)}rem`,
      '--duration': `${fixed(20 + r() * 18, 2)}s`,
      '--delay': `${fixed(-r() * 24, 2)}s`,
      '--drift': `${fixed(-42 + r() * 84, 1)}px`,
      '--alpha': fixed(0.08 + r() * 0.1, 3),
      '--tone': POLISH_TONES[i % POLISH_TONES.length],
    },
  };
}

export function clickHearts(r) {
  return CLICK_HEART_GLYPHS.map((glyph) => ({
    glyph,
    vars: {
      '--hx': `${fixed((r() - 0.5) * 46, 1)}px`,
      '--hy': `${fixed(-28 - r() * 42, 1)}px`,
      '--hr': `${fixed((r() - 0.5) * 30, 1)}deg`,
    },
  }));
}

export function wishSparks(r) {
  return Array.from({ length: 5 }, (_, i) => ({
    glyph: i % 2 === 0 ? '✦' : '♡',
    vars: {
      '--bx': `${fixed((r() - 0.5) * 90, 1)}px`,
      '--by': `${fixed(-35 - r() * 70, 1)}px`,
      '--br': `${fixed((r() - 0.5) * 60, 1)}deg`,
    },
  }));
}

export function burstHearts(r) {
  return Array.from({ length: 6 }, (_, i) => ({
    glyph: BURST_GLYPHS[i % BURST_GLYPHS.length],
    vars: {
      '--dx': `${fixed((r() - 0.5) * 90, 1)}px`,
      '--dy': `${fixed(-35 - r() * 80, 1)}px`,
      '--rot': `${fixed((r() - 0.5) * 55, 1)}deg`,
      '--delay': `${i * 18}ms`,
    },
  }));
}

// Distance from a section's centre to the viewport's centre in viewport heights, −1 … 1,
// negative while the section's centre is above the viewport's.
export function normalisedOffset(top, height, viewportHeight) {
  const vh = Math.max(1, viewportHeight);
  const offset = (top + height / 2 - viewportHeight / 2) / vh;
  return Math.min(1, Math.max(-1, offset));
}

export function sectionScrollVars(offset) {
  return {
    '--section-shift': fixed(offset, 3),
    '--section-visible': fixed(Math.max(0, 1 - Math.abs(offset)), 3),
  };
}

export const polishShift = (offset) => `${fixed(offset * 18, 1)}px`;

// The counter's value at elapsed fraction p: an ease-out cubic that lands on the target.
export function countValue(target, p) {
  const t = Math.min(1, Math.max(0, p));
  return Math.round(target * (1 - (1 - t) ** 3));
}

export const COUNTER_IDS = Object.freeze(['days-together', 'months-together', 'days-first']);
export const counterTiming = (i) => ({ wait: 250 + i * 80, duration: 900 + i * 160 });

// A counter's text as the renderer wrote it, when it is a number worth counting up to.
export function counterTarget(text) {
  const trimmed = String(text ?? '').trim();
  if (trimmed === '') return null;
  const value = Number(trimmed);
  return Number.isFinite(value) ? value : null;
}

export const CAL_POP_LIMIT = 42;
export const calDelay = (i) => `${Math.min(i, 20) * 18}ms`;
export const revealDelay = (i) => `${(i % 5) * 55}ms`;
export const polishRevealDelay = (i) => `${(i % 4) * 55}ms`;

// nx, ny: the pointer's offsets from the element's centre as fractions, −.5 … .5.
export function tiltVars(nx, ny) {
  return {
    '--rx': `${fixed(-ny * 4, 2)}deg`,
    '--ry': `${fixed(nx * 5, 2)}deg`,
    '--tx': `${fixed(nx * 4, 2)}px`,
    '--ty': `${fixed(ny * 4, 2)}px`,
  };
}

// fx, fy: the pointer's position as fractions of the control, 0 … 1.
export function magnetVars(fx, fy) {
  return { '--mag-x': `${fixed((fx - 0.5) * 7, 2)}px`, '--mag-y': `${fixed((fy - 0.5) * 5, 2)}px` };
}

export function littleSceneVars(nx, ny) {
  return { '--little-x': `${fixed(nx * 12, 2)}px`, '--little-y': `${fixed(ny * 8, 2)}px` };
}

// The pointer within a box as fractions: from its left/top edge (0 … 1) and from its centre.
export function pointerFractions(x, y, box) {
  const fx = box.width > 0 ? (x - box.left) / box.width : 0.5;
  const fy = box.height > 0 ? (y - box.top) / box.height : 0.5;
  const cx = Math.min(1, Math.max(0, fx));
  const cy = Math.min(1, Math.max(0, fy));
  return { fx: cx, fy: cy, nx: cx - 0.5, ny: cy - 0.5 };
}

// The intersecting entry with the largest ratio, or null when none intersects.
export function mostVisible(entries) {
  let best = null;
  for (const entry of entries) {
    if (!entry.isIntersecting) continue;
    if (!best || entry.intersectionRatio > best.intersectionRatio) best = entry;
  }
  return best;
}

// Reveal targets in selector order, each once; `keepLast` gives a repeated element the index of
// its last appearance, otherwise its first.
export function indexTargets(groups, keepLast) {
  const order = new Map();
  let i = 0;
  for (const group of groups) {
    for (const el of group) {
      if (keepLast) {
        order.delete(el);
        order.set(el, i);
        i += 1;
      } else if (!order.has(el)) {
        order.set(el, i);
        i += 1;
      }
    }
  }
  return order;
}

export const CURSOR_EASE = 0.13;
// One step of the aura towards the pointer.
export const approach = (from, to) => from + (to - from) * CURSOR_EASE;
