// What the relay benchmarks share about wrk: quoting text into its Lua scripts and reading its report.
export const luaString = (s) => '"' + s.replace(/\\/g, '\\\\').replace(/"/g, '\\"') + '"';

// Requests per second, requests in all, p50 and p99 in ms, and answers that were not 2xx or 3xx (timeouts included).
export function parseWrk(out) {
  const toMs = (v, unit) => Number(v) * { us: 1e-3, ms: 1, s: 1e3 }[unit];
  const pct = (p) => {
    const m = new RegExp(`\\s${p}%\\s+([\\d.]+)(us|ms|s)`).exec(out);
    return m ? toMs(m[1], m[2]) : NaN;
  };
  return {
    rps: Number(/Requests\/sec:\s+([\d.]+)/.exec(out)?.[1] ?? NaN),
    requests: Number(/(\d+) requests in/.exec(out)?.[1] ?? NaN),
    p50: pct(50),
    p99: pct(99),
    errors: Number(/Non-2xx or 3xx responses:\s+(\d+)/.exec(out)?.[1] ?? 0) + Number(/Socket errors:.*timeout (\d+)/.exec(out)?.[1] ?? 0),
  };
}
