// axe-core run inside a Chromium page: the violations of WCAG 2.x A/AA rules that a person would
// hit, with the nodes that show each.
import { createRequire } from 'node:module';

const AXE_SOURCE = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'];
const BLOCKING = new Set(['serious', 'critical']);

// `disabled` maps a rule id to why it is off; `exempt` maps a rule id to { selector, reason } for
// the nodes it may report only there. The reasons are for the reader of the test.
export async function audit(page, { disabled = {}, exempt = {} } = {}) {
  if (!(await page.evaluate(() => Boolean(window.axe)))) await page.addScriptTag({ path: AXE_SOURCE });
  const result = await page.evaluate(
    async ([tags, off, waived]) => {
      const rules = Object.fromEntries(off.map((id) => [id, { enabled: false }]));
      const run = await window.axe.run(document, { runOnly: { type: 'tag', values: tags }, rules, resultTypes: ['violations'] });
      return run.violations.map((v) => ({
        id: v.id,
        impact: v.impact,
        help: v.help,
        nodes: v.nodes
          .filter((n) => !(waived[v.id] && document.querySelector(n.target.join(' '))?.matches(waived[v.id])))
          .map((n) => `${n.target.join(' ')} ${n.failureSummary.split('\n').slice(1, 2).join('').trim()}`),
      }));
    },
    [TAGS, Object.keys(disabled), Object.fromEntries(Object.entries(exempt).map(([id, e]) => [id, e.selector]))],
  );
  return result.filter((v) => BLOCKING.has(v.impact) && v.nodes.length > 0);
}

// One line per violation and node, readable in a failed assertion.
export const describeViolations = (violations) => violations.flatMap((v) => v.nodes.map((n) => `${v.id} (${v.impact}): ${n}`));
