// How the page benchmarks write their figures: medians of finite values, milliseconds, ratios and
// a verdict beside each target.
export const median = (values) => {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};
export const ms = (v) => `${v.toFixed(1)} ms`;
export const times = (v) => `${v.toFixed(2)}×`;
export const verdict = (ok) => (ok ? 'met' : 'NOT met');
