// Small line drawings shipped beside the paintings: thirteen scene vignettes and the constellation.
// Written as SVG text; they share one palette and one stroke style.

const ROSE = '#b76c87';
const LAV = '#81719f';
const GOLD = '#c69b62';
const INK = '#493843';
const SAGE = '#789080';

function svg(body, { w = 240, h = 160 } = {}) {
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${w} ${h}" width="${w}" height="${h}" fill="none" stroke-linecap="round" stroke-linejoin="round">
  <defs>
    <radialGradient id="glow" cx="50%" cy="50%" r="50%">
      <stop offset="0" stop-color="#fff1e4" stop-opacity=".9"/>
      <stop offset="1" stop-color="#fff1e4" stop-opacity="0"/>
    </radialGradient>
  </defs>
${body}
</svg>
`;
}

const heart = (x, y, s, fill = ROSE) =>
  `<path d="M${x} ${y + s * 0.35} C${x - s * 0.9} ${y - s * 0.25} ${x - s * 0.4} ${y - s * 0.95} ${x} ${y - s * 0.45} C${x + s * 0.4} ${y - s * 0.95} ${x + s * 0.9} ${y - s * 0.25} ${x} ${y + s * 0.35}Z" fill="${fill}"/>`;

const star = (x, y, s, fill = GOLD) =>
  `<path d="M${x} ${y - s} L${x + s * 0.28} ${y - s * 0.28} L${x + s} ${y} L${x + s * 0.28} ${y + s * 0.28} L${x} ${y + s} L${x - s * 0.28} ${y + s * 0.28} L${x - s} ${y} L${x - s * 0.28} ${y - s * 0.28}Z" fill="${fill}"/>`;

export const DRAWINGS = {
  // The window and tab icon: the seal of the gate.
  'icon.svg': `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64">
  <defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="${ROSE}"/><stop offset="1" stop-color="${LAV}"/></linearGradient></defs>
  <rect width="64" height="64" rx="18" fill="url(#g)"/>
  <text x="32" y="40" text-anchor="middle" font-family="Georgia, serif" font-size="20" font-weight="700" fill="#fff">T<tspan fill="#e9bd79">∞</tspan>Q</text>
</svg>
`,

  'scene-letters.svg': svg(`  <rect x="46" y="44" width="120" height="80" rx="6" stroke="${INK}" stroke-width="3" fill="#fffaf7"/>
  <path d="M46 48 L106 92 L166 48" stroke="${INK}" stroke-width="3"/>
  <circle cx="106" cy="94" r="11" fill="${ROSE}"/>
  ${heart(106, 96, 8, '#fbe3ea')}
  <path d="M176 52 q16 -14 30 -4 M184 70 q14 -8 26 0" stroke="${LAV}" stroke-width="2.5"/>
  ${star(196, 30, 7)}`),

  'scene-reunion.svg': svg(`  <path d="M20 128 H220" stroke="${INK}" stroke-width="3"/>
  <circle cx="96" cy="70" r="9" stroke="${INK}" stroke-width="3"/>
  <path d="M96 80 v28 M96 108 l-10 20 M96 108 l10 20 M96 88 l14 8" stroke="${INK}" stroke-width="3"/>
  <circle cx="144" cy="70" r="9" stroke="${ROSE}" stroke-width="3"/>
  <path d="M144 80 v28 M144 108 l-10 20 M144 108 l10 20 M144 88 l-14 8" stroke="${ROSE}" stroke-width="3"/>
  ${heart(120, 50, 12)}
  <path d="M30 128 l20 -30 l20 30 M180 128 l16 -24 l16 24" stroke="${SAGE}" stroke-width="2.5"/>`),

  'scene-cocoon.svg': svg(`  <rect x="40" y="30" width="90" height="90" rx="4" stroke="${INK}" stroke-width="3" fill="#2d202d"/>
  <path d="M85 30 v90 M40 75 h90" stroke="#fffaf7" stroke-width="3"/>
  <circle cx="108" cy="50" r="8" fill="#fff1da"/>
  ${star(58, 48, 4, '#fff1da')}${star(66, 98, 3, '#fff1da')}
  <path d="M160 120 h44 l-6 -30 h-32 z" stroke="${GOLD}" stroke-width="3" fill="#fff6ea"/>
  <circle cx="182" cy="60" r="26" fill="url(#glow)"/>
  <path d="M170 44 h24 l8 22 h-40 z" fill="#f3d2a6" stroke="${GOLD}" stroke-width="2.5"/>`),

  'scene-nature.svg': svg(`  <path d="M10 130 Q70 80 120 112 T230 100 V160 H10Z" fill="#e9efe6" stroke="${SAGE}" stroke-width="3"/>
  <path d="M70 112 v-46 M70 80 q-18 -6 -22 -24 q18 4 22 24 M70 92 q18 -6 24 -22 q-18 2 -24 22" stroke="${SAGE}" stroke-width="3"/>
  <circle cx="180" cy="44" r="18" stroke="${GOLD}" stroke-width="3"/>
  <path d="M180 14 v8 M180 66 v8 M150 44 h8 M202 44 h8" stroke="${GOLD}" stroke-width="2.5"/>`),

  'scene-promise.svg': svg(`  <circle cx="100" cy="86" r="30" stroke="${GOLD}" stroke-width="5"/>
  <circle cx="140" cy="86" r="30" stroke="${ROSE}" stroke-width="5"/>
  ${star(120, 40, 10)}
  ${heart(120, 132, 10)}`),

  'scene-journey.svg': svg(`  <path d="M20 130 C70 120 60 60 120 70 S190 40 220 30" stroke="${INK}" stroke-width="3" stroke-dasharray="2 9"/>
  <circle cx="20" cy="130" r="7" fill="${ROSE}"/>
  <circle cx="220" cy="30" r="7" fill="${LAV}"/>
  ${heart(120, 66, 12)}
  <text x="10" y="154" font-family="Georgia, serif" font-size="15" fill="${INK}">T</text>
  <text x="214" y="58" font-family="Georgia, serif" font-size="15" fill="${INK}">Q</text>`),

  'scene-train.svg': svg(`  <path d="M10 128 H230" stroke="${INK}" stroke-width="3"/>
  <path d="M20 134 H220" stroke="${INK}" stroke-width="1.5" stroke-dasharray="4 8"/>
  <rect x="60" y="78" width="70" height="40" rx="8" fill="#fffaf7" stroke="${ROSE}" stroke-width="3"/>
  <rect x="134" y="88" width="50" height="30" rx="6" fill="#fffaf7" stroke="${LAV}" stroke-width="3"/>
  <rect x="70" y="62" width="14" height="16" fill="${ROSE}"/>
  <circle cx="80" cy="122" r="7" fill="${INK}"/><circle cx="114" cy="122" r="7" fill="${INK}"/><circle cx="160" cy="122" r="7" fill="${INK}"/>
  ${heart(78, 44, 10)}`),

  'scene-moon.svg': svg(`  <rect width="240" height="160" rx="18" fill="#2d202d"/>
  <path d="M150 40 a34 34 0 1 0 22 62 a28 28 0 1 1 -22 -62z" fill="#fff1da"/>
  ${star(60, 40, 6, '#fff1da')}${star(96, 90, 4, '#e9bd79')}${star(40, 116, 5, '#fff1da')}${star(200, 130, 4, '#e9bd79')}`),

  'scene-garden.svg': svg(`  <path d="M10 140 H230" stroke="${SAGE}" stroke-width="3"/>
  <path d="M60 140 v-50 M120 140 v-70 M180 140 v-44" stroke="${SAGE}" stroke-width="3"/>
  <circle cx="60" cy="84" r="12" fill="#d99bb0"/><circle cx="120" cy="62" r="14" fill="#c5b7da"/><circle cx="180" cy="90" r="11" fill="#e9bd79"/>
  <circle cx="60" cy="84" r="4" fill="${GOLD}"/><circle cx="120" cy="62" r="5" fill="${GOLD}"/><circle cx="180" cy="90" r="4" fill="${ROSE}"/>
  <path d="M120 110 q-20 -4 -26 -18 q20 2 26 18 M60 118 q16 -4 22 -16 q-16 2 -22 16" fill="#b8c9bb" stroke="${SAGE}" stroke-width="2"/>`),

  'scene-calendar.svg': svg(`  <rect x="50" y="26" width="140" height="112" rx="10" fill="#fffaf7" stroke="${INK}" stroke-width="3"/>
  <rect x="50" y="26" width="140" height="24" rx="10" fill="${ROSE}"/>
  <path d="M72 18 v16 M168 18 v16" stroke="${INK}" stroke-width="4"/>
  <g fill="${LAV}" opacity=".55">${Array.from({ length: 15 }, (_, i) => `<rect x="${64 + (i % 5) * 24}" y="${62 + Math.floor(i / 5) * 24}" width="12" height="9" rx="2"/>`).join('')}</g>
  <circle cx="118" cy="90" r="13" stroke="${ROSE}" stroke-width="3"/>
  ${heart(166, 118, 9)}`),

  'scene-books.svg': svg(`  <path d="M30 136 H210" stroke="${INK}" stroke-width="3"/>
  <rect x="50" y="60" width="22" height="76" rx="3" fill="${ROSE}"/>
  <rect x="76" y="48" width="18" height="88" rx="3" fill="${LAV}"/>
  <rect x="98" y="70" width="24" height="66" rx="3" fill="${GOLD}"/>
  <rect x="128" y="56" width="20" height="80" rx="3" fill="${SAGE}" transform="rotate(12 138 96)"/>
  <path d="M180 136 v-38 M180 110 q-14 -4 -18 -18 q14 4 18 18 M180 120 q14 -4 18 -18 q-14 4 -18 18" stroke="${SAGE}" stroke-width="2.5"/>
  ${star(180, 86, 6)}`),

  'scene-gifts.svg': svg(`  <rect x="60" y="70" width="80" height="64" rx="5" fill="#fbe3ea" stroke="${ROSE}" stroke-width="3"/>
  <rect x="56" y="58" width="88" height="16" rx="4" fill="#fffaf7" stroke="${ROSE}" stroke-width="3"/>
  <path d="M100 58 v76" stroke="${GOLD}" stroke-width="6"/>
  <path d="M100 58 q-26 -28 -30 -6 q4 10 30 6 q26 4 30 -6 q-4 -22 -30 6" stroke="${GOLD}" stroke-width="3" fill="#fff3dc"/>
  <rect x="150" y="98" width="44" height="36" rx="4" fill="#ede7f6" stroke="${LAV}" stroke-width="3"/>
  <path d="M172 98 v36" stroke="${ROSE}" stroke-width="4"/>
  ${star(180, 60, 7)}${heart(40, 110, 9)}`),

  'scene-quill.svg': svg(`  <path d="M60 130 C110 120 150 70 190 24 C150 40 100 80 60 130Z" fill="#fffaf7" stroke="${LAV}" stroke-width="3"/>
  <path d="M60 130 L150 60" stroke="${LAV}" stroke-width="2"/>
  <path d="M40 142 q30 -10 60 0 t60 0" stroke="${ROSE}" stroke-width="2.5"/>
  ${heart(186, 132, 10)}`),

  'constellation.svg': svg(
    `  <rect width="320" height="320" rx="28" fill="#2d202d"/>
  <circle cx="160" cy="160" r="120" fill="url(#glow)" opacity=".12"/>
  <path d="M160 236 L102 178 L92 124 L124 94 L160 124 L196 94 L228 124 L218 178 Z" stroke="#efbfd0" stroke-width="1.6" opacity=".7"/>
  <g stroke="#c5b7da" stroke-width="1" opacity=".45">
    <path d="M160 160 L102 178 M160 160 L92 124 M160 160 L124 94 M160 160 L196 94 M160 160 L228 124 M160 160 L218 178 M160 160 L160 236"/>
  </g>
  ${[
    [160, 236],
    [102, 178],
    [92, 124],
    [124, 94],
    [160, 124],
    [196, 94],
    [228, 124],
    [218, 178],
  ]
    .map(([x, y], i) => star(x, y, i % 2 ? 6 : 8, i % 2 ? '#e9bd79' : '#fff1da'))
    .join('\n  ')}
  <text x="160" y="166" text-anchor="middle" font-family="Georgia, serif" font-size="16" fill="#fff8f6">T ∞ Q</text>`,
    { w: 320, h: 320 },
  ),
};
