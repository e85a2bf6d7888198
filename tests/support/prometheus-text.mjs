// A strict reader of Prometheus' text exposition format (0.0.4): every line a HELP, a TYPE or a
// sample of a family typed before it, names and labels well formed, values numbers, and each
// histogram's buckets cumulative up to +Inf, which equals its _count. Throws on the first fault.
const NAME = /^[a-zA-Z_:][a-zA-Z0-9_:]*$/;
const SAMPLE = /^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)(?: (-?\d+))?$/;
const LABEL = /^([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\\n]|\\[\\"n])*)"(?:,|$)/;
const TYPES = new Set(['counter', 'gauge', 'histogram', 'summary', 'untyped']);
const SUFFIXES = { histogram: ['_bucket', '_sum', '_count'], summary: ['', '_sum', '_count'] };

function parseValue(text, line) {
  if (text === '+Inf') return Infinity;
  if (text === '-Inf') return -Infinity;
  if (text === 'NaN') return NaN;
  const n = Number(text);
  if (text === '' || Number.isNaN(n)) throw new Error(`not a number: ${line}`);
  return n;
}

function parseLabels(text, line) {
  const labels = {};
  let rest = text ?? '';
  while (rest) {
    const m = LABEL.exec(rest);
    if (!m) throw new Error(`bad labels: ${line}`);
    if (m[1] in labels) throw new Error(`label twice: ${line}`);
    labels[m[1]] = m[2].replace(/\\(.)/g, (_, c) => (c === 'n' ? '\n' : c));
    rest = rest.slice(m[0].length);
  }
  return labels;
}

// Answers {families: Map(name → {type, help, samples: [{name, labels, value}]})}.
export function parsePrometheusText(text) {
  if (!text.endsWith('\n')) throw new Error('the exposition ends with a line feed');
  const families = new Map();
  const familyOf = (name) => {
    for (const [family, f] of families) {
      const suffixes = SUFFIXES[f.type] ?? [''];
      if (suffixes.some((s) => name === family + s)) return f;
    }
    throw new Error(`sample of no typed family: ${name}`);
  };
  for (const line of text.slice(0, -1).split('\n')) {
    if (line.startsWith('#')) {
      const [, keyword, name, ...rest] = line.split(' ');
      if (keyword !== 'HELP' && keyword !== 'TYPE') continue;
      if (!NAME.test(name)) throw new Error(`bad name: ${line}`);
      const f = families.get(name) ?? { type: 'untyped', help: '', samples: [] };
      families.set(name, f);
      if (keyword === 'HELP') f.help = rest.join(' ');
      else if (!TYPES.has(rest[0])) throw new Error(`bad type: ${line}`);
      else f.type = rest[0];
      continue;
    }
    if (!line.trim()) continue;
    const m = SAMPLE.exec(line);
    if (!m) throw new Error(`bad sample: ${line}`);
    familyOf(m[1]).samples.push({ name: m[1], labels: parseLabels(m[2], line), value: parseValue(m[3], line) });
  }
  for (const [name, f] of families) {
    if (f.type === 'counter' && f.samples.some((s) => s.value < 0)) throw new Error(`negative counter ${name}`);
    if (f.type !== 'histogram') continue;
    const series = new Map();
    for (const s of f.samples) {
      const { le, ...rest } = s.labels;
      const key = JSON.stringify(rest);
      if (!series.has(key)) series.set(key, { buckets: [], count: null });
      if (s.name === `${name}_bucket`) series.get(key).buckets.push([parseValue(le, name), s.value]);
      if (s.name === `${name}_count`) series.get(key).count = s.value;
    }
    for (const [key, { buckets, count }] of series) {
      for (let i = 1; i < buckets.length; i++)
        if (buckets[i][0] <= buckets[i - 1][0] || buckets[i][1] < buckets[i - 1][1]) throw new Error(`${name}${key}: buckets out of order`);
      const last = buckets.at(-1);
      if (!last || last[0] !== Infinity || last[1] !== count) throw new Error(`${name}${key}: +Inf bucket is not the count`);
    }
  }
  return { families };
}

// The value of one sample: family (or sample) name and labels that must all match; 0 when absent.
export function sampleValue(parsed, name, labels = {}) {
  for (const f of parsed.families.values())
    for (const s of f.samples) if (s.name === name && Object.entries(labels).every(([k, v]) => s.labels[k] === v)) return s.value;
  return 0;
}
