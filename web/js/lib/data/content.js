// Assembles the built-in content object of a build.
import { buildCustody, buildSchool, buildVisits, buildWorkSchedule } from './calendar.js';
import { LONG_LETTERS } from './letters.js';
import { STORY } from './story.js';
import { BOOKS, IDEAS, LINGERIE, SKY } from './together.js';
import { WORDING } from './wording.js';
import { CONSTELLATION_MOMENTS } from './words.js';

export const COUPLE_DATES = {
  firstMessage: '2023-02-11',
  union: '2023-04-22',
  tavrinBirthday: { month: 9, day: 3 },
  quendaBirthday: { month: 1, day: 17 },
  coupleAnniversary: { month: 4, day: 22 },
};

// Shown under the gate on request when the build keeps the default access password.
export const ACCESS_HINT = 'Ce que Tavrin tenait contre lui dans le train, et l’endroit où Quenda l’attendait.';

const copy = (value) => JSON.parse(JSON.stringify(value));

// `buildDate` (YYYY-MM-DD, a build setting) anchors the reunions, shifts, school year and custody;
// `access` is the hashed gate setting produced by the build, with its hint ('' for none).
export function buildContent({ buildDate, access }) {
  const visits = buildVisits(buildDate);
  return {
    access: { ...access, hint: (access && access.hint) || '' },
    dates: copy(COUPLE_DATES),
    story: copy(STORY),
    constellationMoments: copy(CONSTELLATION_MOMENTS),
    visits,
    workSchedule: buildWorkSchedule(buildDate, visits),
    school: buildSchool(buildDate),
    custody: buildCustody(buildDate),
    longLetters: copy(LONG_LETTERS),
    ideas: copy(IDEAS),
    books: copy(BOOKS),
    lingerie: copy(LINGERIE),
    sky: copy(SKY),
    wording: copy(WORDING),
  };
}

export function deepFreeze(value) {
  if (value && typeof value === 'object' && !Object.isFrozen(value)) {
    Object.freeze(value);
    for (const key of Object.keys(value)) deepFreeze(value[key]);
  }
  return value;
}
