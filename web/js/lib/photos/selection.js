// The ordered photo selections of the editor and the picker, held to the kind's limit. DOM-free.

export function distinct(ids) {
  const out = [];
  for (const id of Array.isArray(ids) ? ids : []) if (typeof id === 'string' && id !== '' && !out.includes(id)) out.push(id);
  return out;
}

export const capped = (ids, max) => distinct(ids).slice(0, Math.max(0, max));

// How many files "Parcourir" imports: the room left, or the whole limit when the selection is full.
export function filesToImport(selected, max) {
  const room = max - selected.length;
  return room > 0 ? room : max;
}

// A click on a picker photo: unticks, ticks while there is room, or answers refused.
export function toggle(selection, id, max) {
  if (selection.includes(id)) return { selection: selection.filter((x) => x !== id), refused: false };
  if (selection.length < max) return { selection: [...selection, id], refused: false };
  return { selection, refused: true };
}

// Photos imported from inside the picker join after those already ticked.
export const withImported = (selection, ids, max) => capped([...selection, ...ids], max);

// Photos imported by "Parcourir" join the editor selection while there is room.
export function attach(selection, ids, max) {
  const out = selection.slice();
  for (const id of ids) if (out.length < max && !out.includes(id)) out.push(id);
  return out;
}
