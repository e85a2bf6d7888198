// The wording of the local history: dates, causes, the simultaneous-edit notice and the readable
// text of a kept version. DOM-free.
import { kindMeta } from '../manage/kinds.js';
import { itemLines } from '../manage/rows.js';
import { FRENCH_MONTHS } from '../store/dates.js';
import { isProfileId, profileName } from '../store/profiles.js';

const pad2 = (n) => String(n).padStart(2, '0');
const text = (value) => (value === undefined || value === null ? '' : String(value).trim());
const who = (id) => (isProfileId(id) ? profileName(id) : '');

// "7 mars à 14:05", with the year when it is not the current one.
export function historyDate(ms, now = Date.now()) {
  if (!ms) return '';
  const d = new Date(ms);
  const year = d.getFullYear() === new Date(now).getFullYear() ? '' : ` ${d.getFullYear()}`;
  return `${d.getDate()} ${FRENCH_MONTHS[d.getMonth()]}${year} à ${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
}

// The kinds the history keeps: the manage panel's seven, and photos (deletions only).
const PHOTO_META = Object.freeze({ kind: 'photo', icon: '▣', label: 'Photo' });
export const historyKindMeta = (kind) => (kind === 'photo' ? PHOTO_META : kindMeta(kind));

export function itemTitle(kind, item) {
  if (kind === 'photo') return text(item && item.caption) || 'Photo sans légende';
  const meta = kindMeta(kind);
  return itemLines(kind, item)[0] || (meta ? meta.label : '');
}

// What replaced a version; `by` is the profile whose change replaced it.
export function causeText(cause, by) {
  const name = who(by);
  if (cause === 'partner') return name ? `Remplacée par la version de ${name}` : "Remplacée par la version de l'autre appareil";
  if (cause === 'import') return 'Remplacée par une sauvegarde importée';
  if (cause === 'restore') return "Remplacée en restaurant l'origine";
  return name ? `Remplacée par une modification de ${name}` : 'Remplacée par une modification';
}

export function deletionText(entry, now) {
  const name = who(entry.deletedBy);
  const how = entry.cause === 'partner' ? " sur l'autre appareil" : entry.cause === 'import' ? ' par une sauvegarde' : '';
  return `Supprimé le ${historyDate(entry.at, now)}${name ? ` par ${name}` : ''}${how}`;
}

// "Écrite par Quenda le 7 mars à 14:05 · sur cet appareil".
export function versionByline(version, thisDevice, now) {
  const name = who(version.by);
  const when = version.madeAt ? `le ${historyDate(version.madeAt, now)}` : "version d'origine";
  const where = !version.device ? '' : version.device === thisDevice ? ' · sur cet appareil' : " · sur l'autre appareil";
  return `${name ? `Écrite par ${name} ` : ''}${when}${where}`;
}

export function conflictNotice(conflict) {
  if (conflict.oursKept) {
    const partner = who(conflict.item && (conflict.item.updatedBy || conflict.item.createdBy)) || "L'autre appareil";
    return `${partner} a modifié « ${itemTitle(conflict.kind, conflict.replacement || conflict.item)} » en même temps que toi : ta version est gardée, la sienne est dans l'historique.`;
  }
  const name = who(conflict.replacement && conflict.replacement.updatedBy) || "L'autre appareil";
  return `${name} a modifié « ${itemTitle(conflict.kind, conflict.replacement || conflict.item)} » en même temps que toi : sa version est gardée, la tienne est dans l'historique.`;
}

// The fields worth reading in a version, labelled, in the order the editor shows them.
const FIELDS = [
  ['title', 'Titre'],
  ['eyebrow', 'Repère'],
  ['speaker', 'Auteur'],
  ['author', 'Auteur'],
  ['category', 'Catégorie'],
  ['date', 'Date'],
  ['startDate', 'Début'],
  ['endDate', 'Fin'],
  ['time', 'Heure'],
  ['rhythm', 'Quand ?'],
  ['icon', 'Icône'],
  ['text', 'Texte'],
  ['detail', 'Détail'],
  ['note', 'Note'],
];

export function versionFields(item) {
  const out = [];
  for (const [key, label] of FIELDS) {
    const value = text(item && item[key]);
    if (value) out.push({ label, value });
  }
  for (const link of Array.isArray(item && item.links) ? item.links : []) {
    if (link && text(link.url)) out.push({ label: text(link.label) || 'Lien', value: text(link.url) });
  }
  return out;
}
