// The next of the four annual markers, and the wishes of the wishing star. DOM-free.
import { CAL28_FIRST_MESSAGE_ANNIVERSARY_TITLE } from '../calendar/annual.js';
import { DAY_MS, localNoon } from './days.js';

function markers(dates) {
  const [, fm, fd] = String((dates && dates.firstMessage) || '')
    .split('-')
    .map(Number);
  return [
    [{ month: fm, day: fd }, CAL28_FIRST_MESSAGE_ANNIVERSARY_TITLE],
    [dates && dates.coupleAnniversary, 'Anniversaire de couple'],
    [dates && dates.tavrinBirthday, 'Anniversaire de Tavrin'],
    [dates && dates.quendaBirthday, 'Anniversaire de Quenda'],
  ].filter(([md]) => md && Number(md.month) && Number(md.day));
}

export function nextBigEvent(dates, now = new Date()) {
  const today = localNoon(now);
  let best = null;
  for (const [md, name] of markers(dates)) {
    const month = Number(md.month);
    const day = Number(md.day);
    let date = new Date(today.getFullYear(), month - 1, day, 12);
    if (date < today) date = new Date(today.getFullYear() + 1, month - 1, day, 12);
    if (!best || date < best.date) best = { month, day, name, date };
  }
  return best;
}

// Tile texts and classes for a marker.
export function bigEventTile(event, now = new Date()) {
  if (!event) return { count: '—', name: '—', soon: false, today: false };
  const n = Math.round((event.date - localNoon(now)) / DAY_MS);
  return {
    count: n === 0 ? "Aujourd'hui" : n === 1 ? 'Demain' : `J-${n}`,
    name: event.name,
    soon: n <= 14,
    today: n === 0,
  };
}

export const WISHES = Object.freeze([
  'Un week-end entier sans réveil, rien que nous deux.',
  'Un quai où plus personne ne repart.',
  'Un bivouac sous les étoiles de Crozon.',
  'Un dîner improvisé avec Solvane qui rit aux éclats.',
  'Une lettre qui arrive juste au bon moment.',
  'Une balade sous la pluie sans chercher d’abri.',
  'Un matin où l’on se réveille dans la même ville.',
]);

// A wish drawn uniformly among those not shown right now.
export function drawWish(current, random = Math.random) {
  const choices = WISHES.filter((w) => w !== current);
  return choices[Math.min(choices.length - 1, Math.floor(random() * choices.length))];
}
