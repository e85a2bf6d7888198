// The calendar part of the built-in content: reunions, Quenda's shifts, school holidays of
// zones B and C and Solvane's custody rule. Dates are laid out from the build's content date, a
// fixed setting, so every build of the same settings gives the same days.
import { addDays, nextWeekday, nthWeekday } from './iso.js';

const FRIDAY = 5;
const SATURDAY = 6;

// [days from the content date, length in days, who travels]: a year behind, two years ahead.
const VISIT_PLAN = [
  [-300, 3, 'tavrin_to_quenda'],
  [-200, 4, 'quenda_to_tavrin'],
  [-120, 5, 'tavrin_to_quenda'],
  [-60, 3, 'quenda_to_tavrin'],
  [-12, 3, 'tavrin_to_quenda'],
  [16, 3, 'quenda_to_tavrin'],
  [44, 1, 'tavrin_to_quenda'],
  [100, 5, 'quenda_to_tavrin'],
  [200, 9, 'tavrin_to_quenda'],
  [330, 4, 'quenda_to_tavrin'],
  [450, 1, 'tavrin_to_quenda'],
  [580, 3, 'quenda_to_tavrin'],
  [730, 8, 'tavrin_to_quenda'],
];

export function buildVisits(buildDate) {
  return VISIT_PLAN.map(([offset, length, direction]) => {
    // Weekends start on Friday evening; a single day is a Saturday.
    const start = nextWeekday(addDays(buildDate, offset), length === 1 ? SATURDAY : FRIDAY);
    return { start, end: addDays(start, length - 1), direction };
  });
}

const SHIFTS = [
  ['06:30', '14:00'],
  ['13:30', '21:00'],
  ['15:00', '23:00'],
];

// Twenty shifts from the day after the build: three days on, two off, never during a reunion.
export function buildWorkSchedule(buildDate, visits) {
  const together = (iso) => visits.some((v) => v.start <= iso && iso <= v.end);
  const out = [];
  let streak = 0;
  let rest = 0;
  for (let day = 1; out.length < 20; day += 1) {
    const date = addDays(buildDate, day);
    if (rest > 0) {
      rest -= 1;
      continue;
    }
    if (together(date)) continue;
    const [start, end] = SHIFTS[Math.floor(out.length / 3) % SHIFTS.length];
    out.push({ date, start, end, role: 'Infirmière' });
    streak += 1;
    if (streak === 3) {
      streak = 0;
      rest = 2;
    }
  }
  return out;
}

// First year of the school year the build date belongs to (from July on, the coming one).
export function schoolYearStart(buildDate) {
  const [year, month] = buildDate.split('-').map(Number);
  return month >= 7 ? year : year - 1;
}

function twoWeeks(start, name) {
  return { start, end: addDays(start, 15), name };
}

export function buildSchool(buildDate) {
  const y = schoolYearStart(buildDate);
  const toussaint = twoWeeks(nextWeekday(`${y}-10-17`, SATURDAY), 'Toussaint');
  const noel = twoWeeks(nextWeekday(`${y}-12-17`, SATURDAY), 'Noël');
  const ete = { start: nthWeekday(y + 1, 7, SATURDAY, 1), end: `${y + 1}-08-31`, name: 'Été' };
  const zone = (winterWeek, springWeek) => [
    { ...toussaint },
    { ...noel },
    twoWeeks(nthWeekday(y + 1, 2, SATURDAY, winterWeek), 'Hiver'),
    twoWeeks(nthWeekday(y + 1, 4, SATURDAY, springWeek), 'Printemps'),
    { ...ete },
  ];
  return { zoneB: zone(2, 2), zoneC: zone(3, 3) };
}

export function buildCustody(buildDate) {
  const y = schoolYearStart(buildDate);
  return {
    normalAnchor: `${nextWeekday(`${y}-09-01`, FRIDAY)}T19:30:00`,
    normalDurationDays: 7,
    normalCycleDays: 14,
    summerAnchor: `${nthWeekday(y + 1, 7, FRIDAY, 1)}T19:30:00`,
    summerDurationDays: 14,
    summerCycleDays: 28,
    summerMonths: [6, 7],
  };
}
