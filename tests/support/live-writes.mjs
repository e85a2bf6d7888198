// Every change of the live regions of a page (aria-live, role status or alert), recorded from its
// first script on: what a screen reader would be handed to read out, once per region and batch.
// Runs before the page's own scripts (an init script): it cannot take arguments, so it holds
// its selector itself.
export function watchLiveRegions() {
  const selector = '[aria-live]:not([aria-live="off"]), [role="status"], [role="alert"]';
  window.__liveWrites = [];
  const name = (region) => region.id || region.className || region.tagName;
  const start = () =>
    new MutationObserver((mutations) => {
      const touched = new Set();
      for (const m of mutations) {
        const node = m.target.nodeType === 1 ? m.target : m.target.parentElement;
        const region = node?.closest(selector);
        if (region) touched.add(region);
      }
      for (const region of touched) window.__liveWrites.push({ region: name(region), text: region.textContent.trim() });
    }).observe(document.documentElement, { childList: true, characterData: true, subtree: true });
  if (document.documentElement) start();
  else document.addEventListener('DOMContentLoaded', start);
}

export const recordLiveWrites = (context) => context.addInitScript(watchLiveRegions);

export const liveWrites = (page) => page.evaluate(() => window.__liveWrites);

// The writes that handed a region the very words it already held: each would be read out again.
export function repeatedWrites(writes) {
  const last = new Map();
  const repeated = [];
  for (const { region, text } of writes) {
    if (text !== '' && last.get(region) === text) repeated.push(`${region}: ${text}`);
    last.set(region, text);
  }
  return repeated;
}
