// The transfer card: category boxes and their status line, export through a download, and the
// import of a backup file merged into the record.
import { INVALID_BACKUP, backupFileName, backupText, buildBackup, readBackupText } from '../merge/backup-file.js';
import { TRANSFER_IDS, orderedTransferCategories } from '../merge/categories.js';
import { NOTHING_SELECTED_IN_FILE, mergeBackupContent } from '../merge/import.js';
import { mergeStatusLine, mergedMessage, transferSelectionStatus } from '../merge/status-text.js';
import { downloadText } from '../shell/download.js';
import { studioTodayIso } from '../store/dates.js';
import { profileName } from '../store/profiles.js';
import { needs } from '../shell/needs.js';

export const EXPORT_NONE = 'Choisis au moins une catégorie à exporter.';
export const IMPORT_NONE = 'Choisis au moins une catégorie avant de fusionner.';

// `deps`: { doc, win, studio, message(text, tone), refreshViews(), updateProfileUI(), noteCause(cause) (optional) }.
export function createTransfer(deps) {
  needs('createTransfer', deps, ['message', 'refreshViews', 'updateProfileUI']);
  const { doc, win, studio, message } = deps;
  const boxes = () => [...doc.querySelectorAll('[data-transfer-category]')];
  const status = (text) => {
    const el = doc.getElementById('manage-transfer-status');
    if (el && el.textContent !== text) el.textContent = text;
  };

  function manageSelectedTransferCategories() {
    return orderedTransferCategories(
      boxes()
        .filter((b) => b.checked)
        .map((b) => b.getAttribute('data-transfer-category')),
    );
  }

  function updateTransferStatus() {
    status(transferSelectionStatus(manageSelectedTransferCategories().length, TRANSFER_IDS.length));
  }

  function setAll(checked) {
    for (const box of boxes()) box.checked = checked;
    updateTransferStatus();
  }

  function studioExport() {
    const categories = manageSelectedTransferCategories();
    if (!categories.length) {
      message(EXPORT_NONE, 'error');
      return;
    }
    const profileId = studio.activeProfileId();
    const backup = buildBackup({
      record: studio.userContent,
      categories,
      profileId,
      deviceId: studio.studioDeviceId(),
      at: Date.now(),
    });
    downloadText({
      doc,
      win,
      name: backupFileName(profileId, categories, studioTodayIso()),
      text: backupText(backup),
      type: 'application/json',
    });
    message(`Sauvegarde de ${profileName(profileId)} exportée.`, 'ok');
  }

  // The merge runs on a copy that replaces the record only once it is complete, so a failure
  // never leaves half a merge in memory for the next write to store.
  function mergeIntoRecord(content, categories) {
    const live = studio.userContent;
    const working = JSON.parse(JSON.stringify(live));
    const result = mergeBackupContent(working, content, categories, { now: Date.now(), deviceId: studio.studioDeviceId });
    if (!result.ok) return result;
    // In place, so every holder of the record sees the merged one.
    for (const key of Object.keys(live)) delete live[key];
    Object.assign(live, working);
    return result;
  }

  async function studioImport(file) {
    if (!file) return;
    const categories = manageSelectedTransferCategories();
    if (!categories.length) {
      message(IMPORT_NONE, 'error');
      return;
    }
    let text;
    try {
      text = await file.text();
    } catch (error) {
      // An unreadable file has nothing to merge and nothing to say.
      console.warn('Sauvegarde illisible', error);
      return;
    }
    let result;
    let sourceName;
    try {
      const read = readBackupText(text);
      sourceName = read.sourceName;
      result = mergeIntoRecord(read.content, categories);
    } catch (error) {
      if (error.message !== INVALID_BACKUP) console.warn('Fusion impossible', error);
      message(INVALID_BACKUP, 'error');
      return;
    }
    if (!result.ok) {
      message(NOTHING_SELECTED_IN_FILE, 'error');
      return;
    }
    if (deps.noteCause) deps.noteCause('import');
    if (!studio.studioPersist(mergedMessage(sourceName))) return;
    deps.refreshViews();
    deps.updateProfileUI();
    status(mergeStatusLine(sourceName, result));
  }

  function bind() {
    const exportButton = doc.getElementById('studio-export');
    if (exportButton) exportButton.addEventListener('click', studioExport);
    const field = doc.getElementById('studio-import');
    if (field) {
      field.addEventListener('change', () => {
        const file = field.files && field.files[0];
        // Emptied at once, so choosing the same file again raises a new change.
        field.value = '';
        studioImport(file);
      });
    }
    const all = doc.getElementById('manage-transfer-all');
    if (all) all.addEventListener('click', () => setAll(true));
    const none = doc.getElementById('manage-transfer-none');
    if (none) none.addEventListener('click', () => setAll(false));
    for (const box of boxes()) box.addEventListener('change', updateTransferStatus);
  }

  return { manageSelectedTransferCategories, updateTransferStatus, studioExport, studioImport, bind };
}
