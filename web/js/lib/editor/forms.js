// The markup of the editor's seven forms, filled with an item's values (or a new item's).
import { studioEscape as E } from '../store/text.js';
import { calendarInitial } from './calendar-item.js';

export const FORM_TITLES = Object.freeze({
  story: ['Ajouter un souvenir à Notre histoire', 'Modifier ce souvenir'],
  word: ['Ajouter un mot', 'Modifier ce mot'],
  bookText: ['Ajouter un texte au Zuvez az Erez', 'Modifier ce texte'],
  calendar: ['Ajouter des dates', 'Modifier cette date'],
  book: ['Ajouter un livre', 'Modifier ce livre'],
  gift: ['Ajouter une envie ou un cadeau', 'Modifier cette envie'],
  idea: ['Ajouter une idée', 'Modifier cette idée'],
});

export const STORY_THEME_OPTIONS = [
  ['letters', 'Lettres & premiers mots'],
  ['reunion', 'Retrouvailles & voyage'],
  ['cocoon', 'Cocon & quotidien'],
  ['nature', 'Nature & liberté'],
  ['promise', 'Promesse & symbole'],
  ['journey', 'Chemin & avenir'],
];

export const CALENDAR_KIND_TAGS = [
  ['reunion', '♥', 'Retrouvaille'],
  ['couple', '∞', 'Nous'],
  ['custody', '✿', 'Solvane'],
  ['work', '⌁', 'Travail Quenda'],
  ['important', '✦', 'Repère'],
  ['organization', '◫', 'Organisation'],
  ['school', '☼', 'Vacances / école'],
  ['holiday', '☾', 'Fête / événement'],
];

const SCHEDULE_MODES = [
  ['single', '1', 'Une date'],
  ['multiple', '＋', 'Plusieurs dates'],
  ['repeat', '↻', 'Répétition'],
];
const REPEAT_PRESETS = [
  ['1:week', 'Chaque semaine'],
  ['2:week', 'Toutes les 2 semaines'],
  ['1:month', 'Chaque mois'],
  ['1:year', 'Chaque année'],
];
const REPEAT_UNITS = [
  ['day', 'jour(s)'],
  ['week', 'semaine(s)'],
  ['month', 'mois'],
  ['year', 'année(s)'],
];

// What the keyboard does in a date or time field, read with the field.
const PICKER_KEYS = {
  date: 'Entrée ou Alt+↓ ouvre le calendrier. Flèches : jour et semaine ; Page précédente ou suivante : mois ; Origine et Fin : début et fin de semaine ; Entrée choisit ; Échap ferme.',
  time: "Entrée ou Alt+↓ ouvre le choix de l'heure ; Échap ferme.",
};

const v = (value) => (value == null ? '' : String(value));
const attr = (name, value) =>
  value === undefined || value === null || value === false ? '' : value === true ? ` ${name}` : ` ${name}="${E(value)}"`;

// One labelled field. `o`: { label, name, value, type, required, max, placeholder, span, hint, kind, rows, id, options }.
function field(o) {
  const common =
    attr('name', o.name) + attr('id', o.id) + attr('required', o.required) + attr('maxlength', o.max) + attr('placeholder', o.placeholder);
  let control;
  let after = '';
  if (o.kind === 'textarea') {
    control = `<textarea${common} rows="${o.rows || 5}">${E(v(o.value))}</textarea>`;
  } else if (o.kind === 'select') {
    control =
      `<select${common}>` +
      o.options.map(([value, text]) => `<option value="${E(value)}"${value === o.value ? ' selected' : ''}>${E(text)}</option>`).join('') +
      '</select>';
  } else if (o.kind === 'date' || o.kind === 'time') {
    const help = `studio-keys-${o.id || o.name}`;
    control =
      `<span class="studio-picker-field studio-picker-field--${o.kind}">` +
      `<input type="text" autocomplete="off" aria-haspopup="dialog" aria-describedby="${E(help)}" data-romantic-${o.kind}${common}${attr('value', v(o.value))}>` +
      (o.mark ? `<i aria-hidden="true">${o.mark}</i>` : '') +
      '</span>';
    // Outside the label, so it describes the field without lengthening its name.
    after = `<span class="visually-hidden" id="${E(help)}">${PICKER_KEYS[o.kind]}</span>`;
  } else {
    control = `<input type="${o.type || 'text'}"${common}${attr('value', v(o.value))}${o.extra || ''}>`;
  }
  const hint = o.hint ? ` <small>${E(o.hint)}</small>` : '';
  return `<label class="studio-field${o.span ? ' studio-span-2' : ''}"${attr('id', o.labelId)}><span class="studio-field__label">${E(o.label)}${hint}</span>${control}</label>${after}`;
}

const grid = (...fields) => `<div class="studio-grid studio-grid--2">${fields.join('')}</div>`;
const photoSlot = (kind) => `<div class="velune77-photo-slot studio-span-2" data-velune-photo-slot="${kind}"></div>`;
const step = (n, name, hint) => `<p class="editor-step-label"><b>${n}</b><strong>${E(name)}</strong><small>${E(hint)}</small></p>`;

const speakerOptions = [
  ['Tavrin', 'Tavrin'],
  ['Quenda', 'Quenda'],
];
// A saved item keeps its author; a new one is signed by whoever writes it, the active profile.
const isSpeaker = (name) => name === 'Quenda' || name === 'Tavrin';
const speakerOf = (item, author) => (item && isSpeaker(item.speaker) ? item.speaker : isSpeaker(author) ? author : 'Tavrin');
const linkAt = (item, i) => (item && Array.isArray(item.links) && item.links[i]) || null;

function storyForm(it) {
  return (
    step(2, 'Moment', 'Date, durée et informations principales.') +
    grid(
      field({ label: 'Date affichée', name: 'date', value: it.date, required: true, max: 60, placeholder: '14 février 2024' }),
      field({ label: 'Petit repère', name: 'eyebrow', value: it.eyebrow || 'NOTRE HISTOIRE', max: 55, placeholder: 'LE DÉBUT' }),
      field({ label: 'Titre', name: 'title', value: it.title, required: true, max: 150, span: true }),
      field({ label: 'Ambiance', name: 'theme', kind: 'select', value: it.theme || 'letters', options: STORY_THEME_OPTIONS }),
      photoSlot('story'),
      field({ label: 'Le souvenir', name: 'text', kind: 'textarea', rows: 7, value: it.text, required: true, span: true }),
    )
  );
}

// A new word or letter is written now: its time starts at the clock's; a saved one keeps its own.
const timeOf = (it, clock, editing) => it.time || (editing ? '' : clock);

function wordForm(it, today, clock, editing, author) {
  return grid(
    field({ label: 'Auteur', name: 'speaker', kind: 'select', required: true, value: speakerOf(it, author), options: speakerOptions }),
    field({ label: 'Date', name: 'date', kind: 'date', required: true, value: it.isoDate || today }),
    field({ label: 'Heure', name: 'time', kind: 'time', value: timeOf(it, clock, editing) }),
    field({ label: 'Petit titre', hint: 'facultatif', name: 'category', value: it.category, max: 45 }),
    field({
      label: 'Le message',
      name: 'text',
      kind: 'textarea',
      rows: 7,
      required: true,
      value: it.text,
      span: true,
      placeholder: 'Écris le mot exactement comme tu veux le garder.',
    }),
  );
}

function bookTextForm(it, today, clock, editing, author) {
  return grid(
    field({ label: 'Auteur', name: 'speaker', kind: 'select', required: true, value: speakerOf(it, author), options: speakerOptions }),
    field({ label: 'Date', name: 'date', kind: 'date', required: true, value: it.isoDate || today }),
    field({ label: 'Heure', name: 'time', kind: 'time', value: timeOf(it, clock, editing) }),
    field({ label: 'Titre', name: 'title', value: it.title, required: true, max: 90 }),
    field({
      label: 'Texte ou poème',
      name: 'text',
      kind: 'textarea',
      rows: 14,
      required: true,
      value: it.text,
      span: true,
      placeholder: 'Colle ou écris le texte complet ici.',
    }),
  );
}

function bookForm(it) {
  const l1 = linkAt(it, 0);
  const l2 = linkAt(it, 1);
  return grid(
    field({ label: 'Titre', name: 'title', value: it.title, required: true, max: 100 }),
    field({ label: 'Auteur', name: 'author', value: it.author, max: 80 }),
    photoSlot('book'),
    field({ label: 'Lien 1 — nom', name: 'bookLink1Label', value: l1 ? l1.label : 'Cultura' }),
    field({ label: 'Lien 1 — URL', name: 'bookLink1Url', type: 'url', value: l1 ? l1.url : '', placeholder: 'https://…' }),
    field({ label: 'Lien 2 — nom', name: 'bookLink2Label', value: l2 ? l2.label : 'Amazon' }),
    field({ label: 'Lien 2 — URL', name: 'bookLink2Url', type: 'url', value: l2 ? l2.url : '', placeholder: 'https://…' }),
  );
}

function giftForm(it) {
  const l1 = linkAt(it, 0);
  const l2 = linkAt(it, 1);
  return grid(
    field({ label: 'Nom', name: 'title', value: it.title, required: true, max: 100, span: true }),
    field({ label: 'Catégorie', name: 'category', value: it.category || 'Envie', max: 50, placeholder: 'Ensemble, lingerie, cadeau…' }),
    photoSlot('gift'),
    field({ label: 'Lien 1 — nom', name: 'link1Label', value: l1 ? l1.label : 'Voir' }),
    field({ label: 'Lien 1 — URL', name: 'link1Url', type: 'url', value: l1 ? l1.url : '', placeholder: 'https://…' }),
    field({ label: 'Lien 2 — nom', name: 'link2Label', value: l2 ? l2.label : '' }),
    field({ label: 'Lien 2 — URL', name: 'link2Url', type: 'url', value: l2 ? l2.url : '', placeholder: 'https://…' }),
    field({ label: 'Détail / note', name: 'detail', kind: 'textarea', rows: 5, value: it.detail || it.note || '', span: true }),
  );
}

function ideaForm(it) {
  return grid(
    field({ label: 'Icône', name: 'icon', value: it.icon || '✦', max: 8, placeholder: '💌' }),
    field({ label: 'Quand ?', name: 'rhythm', value: it.rhythm || 'Quand on en a envie', max: 70, placeholder: 'Un soir à deux, 1 fois par mois…' }),
    field({ label: 'Titre', name: 'title', value: it.title, required: true, max: 100, span: true }),
    field({ label: 'Description', name: 'text', kind: 'textarea', rows: 5, value: it.text, span: true }),
  );
}

function radioGroup(name, label, choices, selected, render) {
  return (
    `<div class="editor-choice-group editor-choice-group--${name}" role="radiogroup" aria-label="${E(label)}">` +
    choices
      .map((choice) => {
        const on = choice[0] === selected;
        return `<label class="editor-choice${on ? ' is-active' : ''}"><input type="radio" name="${name}" value="${E(choice[0])}"${on ? ' checked' : ''}>${render(choice)}</label>`;
      })
      .join('') +
    '</div>'
  );
}

function calendarForm(item, today, editing) {
  const c = calendarInitial(item, today);
  const timeDisabled = c.allDay || c.kind === 'reunion';
  return (
    `<div class="editor-intro"><span aria-hidden="true">◌</span><div><strong>${editing ? 'Modifier ce moment' : 'Ajouter au calendrier'}</strong>` +
    "<small>Choisis d'abord le mode, puis complète simplement les informations.</small></div></div>" +
    `<section class="editor-step">${step(1, 'Mode', 'Une date, plusieurs dates ou répétition.')}` +
    radioGroup(
      'scheduleMode',
      'Mode de planification',
      SCHEDULE_MODES,
      c.mode,
      ([, icon, text]) => `<i aria-hidden="true">${icon}</i><span>${text}</span>`,
    ) +
    '</section>' +
    `<section class="editor-step">${step(2, 'Moment', 'Titre, première date et durée.')}` +
    grid(
      field({ label: 'Titre', name: 'title', value: c.title, required: true, max: 90, span: true, placeholder: 'Ensemble, travail, rendez-vous…' }),
      field({
        label: 'Date de début',
        labelId: 'calendar-start-label',
        name: 'startDate',
        kind: 'date',
        required: true,
        value: c.startDate,
        mark: '◌',
      }),
      field({
        label: "Fin de l'événement",
        hint: 'si plusieurs jours',
        labelId: 'calendar-end-label',
        name: 'endDate',
        kind: 'date',
        value: c.endDate,
        mark: '◌',
      }),
    ) +
    '<div class="editor-schedule-panel" data-schedule-panel="multiple">' +
    '<div class="editor-panel-head"><small>PLUSIEURS DATES</small><strong>Ajouter d\'autres jours avec les mêmes informations.</strong></div>' +
    '<div class="editor-multi-row"><span class="studio-picker-field studio-picker-field--date">' +
    '<input type="text" id="multi-date-draft" autocomplete="off" aria-haspopup="dialog" data-romantic-date placeholder="Choisir une date" aria-label="Date supplémentaire"></span>' +
    '<button type="button" id="multi-date-add" class="editor-soft-button">Ajouter cette date</button></div>' +
    `<input type="hidden" name="multiDates" id="multi-dates-value" value="${E(c.multiDates.join(','))}">` +
    '<div id="multi-date-chips" class="multi-date-chips"></div></div>' +
    '<div class="editor-schedule-panel" data-schedule-panel="repeat">' +
    '<div class="editor-panel-head"><small>RÉPÉTITION</small><strong>À quelle fréquence ?</strong></div>' +
    `<div class="editor-presets">${REPEAT_PRESETS.map(([key, text]) => `<button type="button" class="editor-preset" data-repeat-preset="${key}">${text}</button>`).join('')}</div>` +
    '<div class="editor-repeat-rule"><span>Répéter tous les</span>' +
    `<input type="number" name="repeatInterval" min="1" max="365" value="${E(c.interval)}" aria-label="Intervalle de répétition">` +
    `<select name="repeatUnit" aria-label="Unité de répétition">${REPEAT_UNITS.map(([value, text]) => `<option value="${value}"${value === c.unit ? ' selected' : ''}>${text}</option>`).join('')}</select></div>` +
    '<div class="editor-repeat-end"><small>FIN DE LA RÉPÉTITION</small>' +
    `<label class="editor-end-choice${c.endMode === 'count' ? ' is-active' : ''}"><input type="radio" name="repeatEndMode" value="count"${c.endMode === 'count' ? ' checked' : ''}><span>Après</span>` +
    `<input type="number" name="repeatCount" min="1" max="400" value="${E(c.count)}" aria-label="Nombre d'occurrences"><span>occurrences</span></label>` +
    `<label class="editor-end-choice${c.endMode === 'until' ? ' is-active' : ''}"><input type="radio" name="repeatEndMode" value="until"${c.endMode === 'until' ? ' checked' : ''}><span>Jusqu'au</span>` +
    `<span class="studio-picker-field studio-picker-field--date"><input type="text" name="repeatUntil" autocomplete="off" aria-haspopup="dialog" data-romantic-date placeholder="Choisir une date" value="${E(c.until)}" aria-label="Date de fin de la répétition"></span>` +
    '<button type="button" class="editor-clear" data-repeat-clear-until aria-label="Retirer la date de fin">×</button></label>' +
    `<label class="editor-end-choice${c.endMode === 'forever' ? ' is-active' : ''}"><input type="radio" name="repeatEndMode" value="forever"${c.endMode === 'forever' ? ' checked' : ''}><span>Sans date de fin</span></label>` +
    '</div>' +
    '<div id="repeat-summary" class="editor-repeat-summary"><span aria-hidden="true">↻</span><div><strong></strong><small id="repeat-preview"></small></div></div>' +
    '</div></section>' +
    `<section class="editor-step">${step(3, 'Catégorie', 'Choisis comment cette date apparaît dans le calendrier.')}` +
    '<div class="editor-kind-block"><div class="editor-panel-head"><small>TYPE DE DATE</small><strong>Comment doit-elle apparaître ?</strong></div>' +
    radioGroup('kind', 'Type de date', CALENDAR_KIND_TAGS, c.kind, ([, icon, text]) => `<i aria-hidden="true">${icon}</i><span>${text}</span>`) +
    '</div>' +
    grid(
      `<label class="studio-field studio-span-2" data-direction-field><span class="studio-field__label">Qui se déplace ?</span><select name="direction">` +
        `<option value="tavrin_to_quenda"${c.direction === 'tavrin_to_quenda' ? ' selected' : ''}>Tavrin → Quenda</option>` +
        `<option value="quenda_to_tavrin"${c.direction === 'quenda_to_tavrin' ? ' selected' : ''}>Quenda → Tavrin</option></select></label>`,
      `<label class="editor-check studio-span-2"><input type="checkbox" name="allDay"${c.allDay ? ' checked' : ''}${c.kind === 'reunion' ? ' disabled' : ''}><span>Toute la journée</span></label>`,
      field({ label: 'Heure de début', name: 'startTime', kind: 'time', value: c.startTime, mark: '◷' }).replace(
        '<label class="studio-field',
        `<label data-time-label class="studio-field${timeDisabled ? ' is-disabled' : ''}`,
      ),
      field({ label: 'Heure de fin', name: 'endTime', kind: 'time', value: c.endTime, mark: '◷' }).replace(
        '<label class="studio-field',
        `<label data-time-label class="studio-field${timeDisabled ? ' is-disabled' : ''}`,
      ),
    ) +
    '</section>' +
    `<section class="editor-step">${step(4, 'Détail', 'Ajoute une note si tu veux préciser quelque chose.')}` +
    field({ label: 'Note', hint: 'facultative', name: 'note', kind: 'textarea', rows: 4, value: c.note, placeholder: 'Un détail utile à garder…' }) +
    '</section>'
  );
}

// Title and fields of a kind's form; `clock` is the time now, HH:MM.
// `author`: the active profile's name, the author of a new word or text.
export function formMarkup(kind, item, today, clock = '', author = '') {
  const it = item || {};
  const editing = Boolean(item);
  const titles = FORM_TITLES[kind] || FORM_TITLES.word;
  const builders = { story: storyForm, word: wordForm, bookText: bookTextForm, book: bookForm, gift: giftForm, idea: ideaForm };
  const html = kind === 'calendar' ? calendarForm(item, today, editing) : (builders[kind] || wordForm)(it, today, clock, editing, author);
  return { title: titles[editing ? 1 : 0], html };
}
