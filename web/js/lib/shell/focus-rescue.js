// When the control that has focus is taken out of the page (its row deleted, its list drawn
// again), focus would fall back to the start of the page. It goes instead to the control that took
// its place, or to the first control left in the nearest part of the page that is still shown.
import { focusablesIn, stillThere } from './focus-trap.js';

export function installFocusRescue(doc = document, win = window) {
  let last = null;
  let chain = [];
  doc.addEventListener('focusin', (event) => {
    last = event.target instanceof Element ? event.target : null;
    chain = [];
    for (let el = last?.parentElement; el && el !== doc.body; el = el.parentElement) chain.push(el);
  });
  new win.MutationObserver(() => {
    if (!last || last.isConnected) return;
    const lost = last;
    last = null;
    if (doc.activeElement && doc.activeElement !== doc.body) return;
    const same = stillThere(lost, doc);
    const near = same ? null : chain.find((el) => el.isConnected && el.getClientRects().length > 0 && focusablesIn(el).length > 0);
    const target = same || (near && focusablesIn(near)[0]);
    if (target) target.focus({ preventScroll: true });
  }).observe(doc.body, { childList: true, subtree: true });
}
