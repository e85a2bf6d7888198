// The simultaneous-edit notice: said once per replaced version, one at a time, with a button that
// opens the item's history in the editor.
import { conflictNotice } from './texts.js';

// `deps`: { doc, openHistory(kind, id) }.
export function createNoticeView(deps) {
  const { doc } = deps;
  const byId = (id) => doc.getElementById(id);
  const waiting = [];
  let shown = null;

  function draw() {
    const box = byId('velune80-notice');
    if (!box) return;
    shown = waiting.shift() || null;
    if (!shown) {
      box.hidden = true;
      box.classList.remove('is-open');
      return;
    }
    byId('velune80-notice-text').textContent = conflictNotice(shown);
    box.hidden = false;
    box.classList.add('is-open');
  }

  function show(conflicts) {
    waiting.push(...conflicts);
    if (!shown) draw();
  }

  function bind() {
    const open = byId('velune80-notice-open');
    if (open) {
      open.addEventListener('click', () => {
        const conflict = shown;
        draw();
        if (conflict) deps.openHistory(conflict.kind, conflict.itemId);
      });
    }
    const close = byId('velune80-notice-close');
    if (close) close.addEventListener('click', draw);
  }

  return { show, bind };
}
