// How the page benchmarks write their figures: medians of finite values, milliseconds, ratios and
// a verdict beside each target.
export const median = (values) => {
  const sorted = values.filter((v) => Number.isFinite(v)).sort((a, b) => a - b);
  return sorted.length ? sorted[Math.floor(sorted.length / 2)] : NaN;
};
export const ms = (v) => `${v.toFixed(1)} ms`;
export const times = (v) => `${v.toFixed(2)}×`;
export const verdict = (ok) => (ok ? 'met' : 'NOT met');

// From a Chrome trace: the tasks of the main thread that ran the script whose address ends with
// `script`, and the longest of `tasks` in wall and in thread (CPU) time.
export function mainThreadTasks(events, script) {
  const call = events.find((e) => e.name === 'FunctionCall' && String(e.args?.data?.url || '').endsWith(script));
  return call ? events.filter((e) => e.pid === call.pid && e.tid === call.tid && e.name === 'RunTask' && e.ph === 'X') : [];
}
export const longestTask = (tasks) => ({
  wall: Math.max(0, ...tasks.map((t) => t.dur / 1000)),
  cpu: Math.max(0, ...tasks.map((t) => (t.tdur || 0) / 1000)),
});
