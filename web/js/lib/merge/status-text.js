// Status texts of the transfer card: the selection line and the result of a merge.

// French plural of the words here: an "s" above one.
export const plural = (n, word) => (n > 1 ? `${word}s` : word);

export function transferSelectionStatus(count, total) {
  if (count >= total) return 'Toutes les catégories sont sélectionnées.';
  if (count === 0) return 'Aucune catégorie sélectionnée.';
  return `${count} ${plural(count, 'catégorie')} ${plural(count, 'sélectionnée')}.`;
}

export function mergeChanges({ added = 0, updated = 0, deleted = 0 }) {
  const changes = [];
  if (added) changes.push(`${added} ${plural(added, 'ajout')}`);
  if (updated) changes.push(`${updated} ${plural(updated, 'mise')} à jour`);
  if (deleted) changes.push(`${deleted} ${plural(deleted, 'suppression')} ${plural(deleted, 'synchronisée')}`);
  return changes;
}

// Entries whose date lay in the future (a clock far ahead) and was brought back to now.
export function correctedTimes(corrected) {
  if (!corrected) return '';
  return `${corrected} ${plural(corrected, 'date')} dans le futur ${plural(corrected, 'ramenée')} à maintenant`;
}

export function mergeStatusLine(sourceName, counts) {
  const changes = mergeChanges(counts);
  const tail = changes.length ? changes.join(' · ') : 'aucune donnée plus récente à remplacer';
  const corrected = correctedTimes(counts.corrected);
  return `Fusion terminée avec ${sourceName} · ${tail}${corrected ? ` · ${corrected}` : ''}.`;
}

export const mergedMessage = (sourceName) => `Sauvegarde ${sourceName} fusionnée.`;
