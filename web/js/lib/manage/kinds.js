// The seven manageable kinds in panel order (summary, filters, groups), with their wording.
export const MANAGE_KINDS = Object.freeze([
  Object.freeze({ kind: 'story', group: 'Histoire', icon: '❧', label: 'Souvenir', countId: 'manage-count-story' }),
  Object.freeze({ kind: 'word', group: 'Mots', icon: '✦', label: 'Mot', countId: 'manage-count-words' }),
  Object.freeze({ kind: 'bookText', group: 'Zuvez az Erez', icon: '❦', label: 'Texte', countId: 'manage-count-texts' }),
  Object.freeze({ kind: 'calendar', group: 'Calendrier', icon: '◫', label: 'Date', countId: 'manage-count-calendar' }),
  Object.freeze({ kind: 'book', group: 'Lectures', icon: '▥', label: 'Livre', countId: 'manage-count-books' }),
  Object.freeze({ kind: 'gift', group: 'Envies', icon: '◇', label: 'Envie', countId: 'manage-count-gifts' }),
  Object.freeze({ kind: 'idea', group: 'Idées', icon: '✦', label: 'Idée', countId: 'manage-count-ideas' }),
]);

export const MANAGE_KIND_IDS = Object.freeze(MANAGE_KINDS.map((k) => k.kind));

export const kindMeta = (kind) => MANAGE_KINDS.find((k) => k.kind === kind) || null;

// A filter is "all" or one of the seven kinds.
export const normaliseFilter = (filter) => (MANAGE_KIND_IDS.includes(filter) ? filter : 'all');
