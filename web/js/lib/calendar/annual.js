// The dates that come back every year: the couple's four markers, French public holidays
// (with Alsace-Moselle's local ones), festive days and the days that follow Easter.
import { cal28Add, cal28Date, cal28Key } from './time.js';
import { isoParts } from './iso.js';

// The couple's wording for the first message: its own day, then its anniversary.
export const CAL28_FIRST_MESSAGE_TITLE = 'Notre premier message';
export const CAL28_FIRST_MESSAGE_ANNIVERSARY_TITLE = 'Anniversaire du premier message';

const FIXED = [
  [1, 1, "Jour de l'An", 'holiday', ''],
  [5, 1, 'Fête du Travail', 'holiday', ''],
  [5, 8, 'Victoire 1945', 'holiday', ''],
  [7, 14, 'Fête nationale', 'holiday', ''],
  [8, 15, 'Assomption', 'holiday', ''],
  [11, 1, 'Toussaint', 'holiday', ''],
  [11, 11, 'Armistice 1918', 'holiday', ''],
  [12, 25, 'Noël', 'holiday', ''],
  [12, 26, '2e jour de Noël · Alsace-Moselle', 'localholiday', 'Férié local en Moselle, Bas-Rhin et Haut-Rhin.'],
  [2, 14, 'Saint-Valentin', 'event', ''],
  [10, 31, 'Halloween', 'event', ''],
  [12, 24, 'Réveillon de Noël', 'event', ''],
  [12, 31, 'Réveillon du Nouvel An', 'event', ''],
];

const AFTER_EASTER = [
  [-2, 'Vendredi saint · Alsace-Moselle', 'localholiday', 'Jour férié local selon la commune.'],
  [0, 'Pâques', 'event', ''],
  [1, 'Lundi de Pâques', 'holiday', ''],
  [39, 'Ascension', 'holiday', ''],
  [50, 'Lundi de Pentecôte', 'holiday', ''],
];

// Easter Sunday, anonymous Gregorian computus (Meeus/Jones/Butcher).
export function cal28Easter(year) {
  const a = year % 19;
  const b = Math.floor(year / 100);
  const c = year % 100;
  const d = Math.floor(b / 4);
  const e = b % 4;
  const f = Math.floor((b + 8) / 25);
  const g = Math.floor((b - f + 1) / 3);
  const h = (19 * a + b - d - g + 15) % 30;
  const i = Math.floor(c / 4);
  const k = c % 4;
  const l = (32 + 2 * e + 2 * i - h - k) % 7;
  const m = Math.floor((a + 11 * h + 22 * l) / 451);
  const month = Math.floor((h + l - 7 * m + 114) / 31);
  const day = ((h + l - 7 * m + 114) % 31) + 1;
  return cal28Date(year, month - 1, day);
}

function allDay(key, type, group, title, note, day) {
  return { id: key, builtinKey: key, type, group, title, note, allDay: true, start: day, end: day };
}

function fixed(year, month, day, title, type, group, note = '') {
  // 29 February rolls over to 1 March in a common year.
  return allDay(`${type}-${year}-${month}-${day}`, type, group, title, note, cal28Date(year, month - 1, day));
}

// Every annual event of `year`, hidden ones included; `dates` is the built-in `dates` object.
export function cal28Annual(year, dates = {}) {
  const out = [];
  const first = isoParts(dates.firstMessage);
  if (first.hasYear && first.month && first.day) {
    const title = year === first.year ? CAL28_FIRST_MESSAGE_TITLE : CAL28_FIRST_MESSAGE_ANNIVERSARY_TITLE;
    out.push(fixed(year, first.month, first.day, title, 'milestone', 'important'));
  }
  const markers = [
    [dates.coupleAnniversary, 'Anniversaire de couple', 'milestone'],
    [dates.tavrinBirthday, 'Anniversaire de Tavrin', 'birthday'],
    [dates.quendaBirthday, 'Anniversaire de Quenda', 'birthday'],
  ];
  for (const [md, title, type] of markers) {
    if (md && md.month && md.day) out.push(fixed(year, Number(md.month), Number(md.day), title, type, 'important'));
  }
  for (const [month, day, title, type, note] of FIXED) out.push(fixed(year, month, day, title, type, 'holiday', note));
  const easter = cal28Easter(year);
  for (const [offset, title, type, note] of AFTER_EASTER) {
    const day = cal28Add(easter, offset);
    out.push(allDay(`${type}-${cal28Key(day)}-${offset}`, type, 'holiday', title, note, day));
  }
  return out;
}
