// "Versions précédentes (N)" in the content editor: the kept versions of the edited item, each
// readable in full with its date, profile and cause, and "Restaurer", which saves it as a new edit.
import { studioEscape as esc } from '../store/text.js';
import { causeText, historyDate, versionByline, versionFields } from './texts.js';
import { reviveIntoRecord } from './revive.js';

export const VERSION_RESTORED = 'Version restaurée.';

function versionMarkup(version, index, thisDevice, now) {
  const fields = versionFields(version.item)
    .map((f) => `<div class="velune80-version__field"><dt>${esc(f.label)}</dt><dd>${esc(f.value)}</dd></div>`)
    .join('');
  return (
    `<li class="velune80-version">` +
    `<div class="velune80-version__head">` +
    `<p class="velune80-version__cause">${esc(causeText(version.cause, version.replacedBy))} · <time>${esc(historyDate(version.at, now))}</time></p>` +
    `<p class="velune80-version__by">${esc(versionByline(version, thisDevice, now))}</p>` +
    `</div>` +
    `<dl class="velune80-version__fields">${fields}</dl>` +
    `<button type="button" class="velune80-version__restore" data-version-restore="${index}">Restaurer</button>` +
    `</li>`
  );
}

// `deps`: { doc, history, studio, message(text, tone), refresh(), closeEditor(), now() (ms) }.
export function createVersionsView(deps) {
  const { doc, history, studio } = deps;
  const byId = (id) => doc.getElementById(id);
  let current = null;
  let versions = [];
  let turn = 0;

  function setOpen(open) {
    const toggle = byId('velune80-versions-toggle');
    const list = byId('velune80-versions-list');
    if (!toggle || !list) return;
    toggle.setAttribute('aria-expanded', open ? 'true' : 'false');
    list.hidden = !open;
  }

  function hide() {
    turn += 1;
    current = null;
    versions = [];
    const box = byId('velune80-versions');
    if (box) box.hidden = true;
    setOpen(false);
  }

  // Called as the editor opens; `expand` opens the list at once (from the simultaneous-edit notice).
  async function show(kind, item, expand = false) {
    hide();
    if (!item || !item.id) return;
    const mine = turn;
    const found = await history.versionsOf(kind, item.id);
    if (mine !== turn || !found.length) return;
    current = { kind, id: item.id };
    versions = found;
    const now = deps.now();
    const thisDevice = studio.studioDeviceId();
    byId('velune80-versions-toggle').textContent = `Versions précédentes (${found.length})`;
    byId('velune80-versions-list').innerHTML = found.map((v, i) => versionMarkup(v, i, thisDevice, now)).join('');
    byId('velune80-versions').hidden = false;
    setOpen(expand);
  }

  function restore(index) {
    const version = versions[index];
    if (!version || !current) return;
    try {
      reviveIntoRecord(studio, current.kind, version.item, deps.now());
    } catch (error) {
      deps.message(error.message, 'error');
      return;
    }
    if (!studio.studioPersist(VERSION_RESTORED)) return;
    deps.refresh();
    deps.closeEditor();
  }

  function bind() {
    const toggle = byId('velune80-versions-toggle');
    if (toggle) toggle.addEventListener('click', () => setOpen(toggle.getAttribute('aria-expanded') !== 'true'));
    const list = byId('velune80-versions-list');
    if (list) {
      list.addEventListener('click', (event) => {
        const button = event.target.closest('[data-version-restore]');
        if (button) restore(Number(button.getAttribute('data-version-restore')));
      });
    }
  }

  return { show, hide, bind };
}
