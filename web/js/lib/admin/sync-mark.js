// The sharing mark in the header of every screen: the state of the sync in a word and the time of
// the last exchange; pressing it opens the devices panel.
import { DIRTY_KEY, SILENCE_EVENT, SILENT_KEY } from '../sync/engine.js';
import { markAnnouncement, markState, untilUnreachable } from './sync-mark-state.js';

// `deps`: { core, sync, storage, online(), now() }.
export function createSyncMark(win, doc, deps) {
  const node = () => doc.getElementById('sync-mark');
  // The last state told to assistive technology, so each change is said once.
  let told = null;
  // Renders again when the relay's silence becomes long enough to tell.
  let silenceTimer = 0;

  const read = (key) => {
    try {
      return deps.storage.getItem(key);
    } catch {
      return null;
    }
  };

  function render() {
    const mark = node();
    if (!mark) return;
    const silentSince = read(SILENT_KEY);
    const now = deps.now();
    win.clearTimeout(silenceTimer);
    const wait = untilUnreachable(silentSince, now);
    if (wait) silenceTimer = win.setTimeout(render, wait + 50);
    const state = markState({
      account: deps.core.account(),
      status: deps.sync.lastStatus(),
      dirty: read(DIRTY_KEY) === '1',
      online: deps.online(),
      silentSince,
      now,
      open: deps.core.isUnlocked(),
    });
    mark.hidden = !state;
    if (!state) return;
    const said = markAnnouncement(told, state.state);
    if (state.state !== 'sending') told = state.state;
    const live = doc.getElementById('sync-mark-live');
    if (said && live) live.textContent = said;
    mark.dataset.state = state.state;
    mark.title = state.title;
    mark.setAttribute('aria-label', state.title);
    mark.querySelector('.sync-mark__text').textContent = state.text;
    const time = mark.querySelector('.sync-mark__time');
    time.textContent = state.time;
    time.hidden = !state.time;
  }

  // The devices are on the Velune tab of the manage view, which the button's own attribute opens.
  function openDevices() {
    win.setTimeout(() => {
      const tab = doc.querySelector('[data-manage71-tab="velune"]');
      if (tab) tab.click();
    }, 0);
  }

  function bind() {
    for (const name of ['velune:sync-status', 'velune:account-changed', 'velune:vault-ready', SILENCE_EVENT, 'online', 'offline'])
      win.addEventListener(name, render);
    // A change made here waits to be sent: shown before the 900 ms debounce has even run.
    win.addEventListener('velune:content-persist', (event) => {
      if (!event.detail || event.detail.source !== 'sync') win.setTimeout(render, 0);
    });
    const mark = node();
    if (mark) mark.addEventListener('click', openDevices);
    // The time of day stays right when nothing else changes.
    win.setInterval(render, 60000);
    render();
  }

  return { bind, render };
}
