// Arrow keys in every tab list of the page: Left/Right step to the previous/next tab (round at
// the ends), Home/End to the first/last; the tab reached is shown at once. Only the shown tab
// sits in the Tab order, so Tab leaves the list for its panel.

const KEYS = { ArrowLeft: 'prev', ArrowRight: 'next', Home: 'first', End: 'last' };

// The index a key leads to from `current` among `count` tabs, or null for another key.
export function tabStep(key, current, count) {
  const move = KEYS[key];
  if (!move || count < 1) return null;
  if (move === 'first') return 0;
  if (move === 'last') return count - 1;
  return (current + (move === 'next' ? 1 : count - 1)) % count;
}

// Gives the Tab stop to the selected tab of `list` (the first one when none is).
export function rovingTabStops(list) {
  const tabs = [...list.querySelectorAll('[role="tab"]')];
  const chosen = tabs.find((tab) => tab.getAttribute('aria-selected') === 'true') || tabs[0];
  for (const tab of tabs) tab.tabIndex = tab === chosen ? 0 : -1;
}

export function installTabKeys(doc = document) {
  doc.addEventListener('keydown', (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const tab = event.target instanceof Element ? event.target.closest('[role="tab"]') : null;
    const list = tab?.closest('[role="tablist"]');
    if (!list) return;
    const tabs = [...list.querySelectorAll('[role="tab"]')];
    const next = tabStep(event.key, tabs.indexOf(tab), tabs.length);
    if (next === null) return;
    event.preventDefault();
    // A list redrawn by the click (the wishes) is found again through its holder's id.
    const holder = list.parentElement?.closest('[id]');
    tabs[next].click();
    const now = list.isConnected ? list : holder?.querySelector('[role="tablist"]');
    if (!now) return;
    rovingTabStops(now);
    now.querySelectorAll('[role="tab"]')[next]?.focus();
  });
  for (const list of doc.querySelectorAll('[role="tablist"]')) rovingTabStops(list);
}
