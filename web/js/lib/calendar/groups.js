// The seven calendar groups: categories of the filters and the tie-break of events starting
// at the same instant.

export const CAL28_GROUPS = Object.freeze(['couple', 'custody', 'work', 'important', 'holiday', 'organization', 'school']);

const PRIORITY = Object.freeze({ couple: 0, custody: 1, work: 2, important: 3, holiday: 4, organization: 5, school: 6 });
const OTHER_PRIORITY = 9;

export const cal28GroupPriority = (group) => (Object.prototype.hasOwnProperty.call(PRIORITY, group) ? PRIORITY[group] : OTHER_PRIORITY);

export const cal28KnownGroup = (group) => CAL28_GROUPS.includes(group);

// The filter buttons' captions, also the categories of exported events.
export const CAL28_GROUP_CAPTIONS = Object.freeze({
  couple: 'Nous',
  custody: 'Solvane',
  work: 'Travail Quenda',
  important: 'Repères',
  holiday: 'Fêtes',
  organization: 'Organisation',
  school: 'Vacances',
});
