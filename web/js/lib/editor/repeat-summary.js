// The summary line and preview of a repetition in the calendar form. DOM-free.
import { isoAdd } from '../calendar/iso.js';
import { studioFrenchDate } from '../store/dates.js';

const ONE = { day: 'Chaque jour', week: 'Chaque semaine', month: 'Chaque mois', year: 'Chaque année' };
const MANY = { day: 'jours', week: 'semaines', month: 'mois', year: 'ans' };

// The preset counts that an "Après" end takes with each preset.
export const PRESET_COUNTS = Object.freeze({ '1:year': 10, '1:month': 12, '2:week': 12, '1:week': 16 });

export function repeatInterval(value) {
  const n = Math.trunc(Number(value));
  return value === '' || value == null || !Number.isFinite(n) || n < 1 ? 1 : n;
}

// `r`: { interval, unit, endMode, count, until, start, today } as the fields hold them.
export function repeatSummary(r) {
  const n = repeatInterval(r.interval);
  const unit = r.unit || 'week';
  const base = n === 1 ? ONE[unit] || 'Répétition' : `Tous les ${n} ${MANY[unit] || unit}`;
  let ending;
  if (r.endMode === 'until') ending = r.until ? `jusqu'au ${studioFrenchDate(r.until)}` : 'choisir une date de fin';
  else if (r.endMode === 'forever') ending = 'sans date de fin';
  else {
    const count = Math.max(1, Math.trunc(Number(r.count)) || 1);
    ending = `${count} occurrence${count > 1 ? 's' : ''}`;
  }
  const first = r.start || r.today;
  const second = isoAdd(first, n, unit);
  const third = isoAdd(second, n, unit);
  return {
    preset: `${n}:${unit}`,
    line: `${base} · ${ending}`,
    preview: `Premières dates : ${[first, second, third].map(studioFrenchDate).join(' · ')}`,
  };
}
