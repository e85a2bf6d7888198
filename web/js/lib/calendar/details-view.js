// The details panel's list: one entry per event of the selected day, with its actions menu.
import { studioEscape } from '../store/text.js';
import { cal28Meta, cal28TimeTrack, cal28TypeClass } from './labels.js';

export const CAL28_MENU_LABEL = 'cette date';

// `menu(kind, id, label, options)` builds an action menu (the page's own when it has one).
export function cal28DetailsMarkup(day, events, menu) {
  if (!events.length) return '<p class="calendar28-empty-day">Aucun événement.</p>';
  return events
    .map((ev) => {
      const owner = ev.custom ? ` data-velune-kind="calendar" data-velune-id="${studioEscape(ev.contentId)}"` : '';
      const actions = ev.custom
        ? menu('calendar', ev.contentId, CAL28_MENU_LABEL, {})
        : menu('calendar', ev.builtinKey, CAL28_MENU_LABEL, { deleteOnly: true, builtinKey: ev.builtinKey });
      const track = ev.allDay ? '' : cal28TimeTrack(ev, day, true);
      return (
        `<article class="calendar28-detail-event ${cal28TypeClass(ev)}"${owner}>` +
        `<i class="calendar28-dot" aria-hidden="true"></i>` +
        `<div class="calendar28-detail-event__text"><strong>${ev.title}</strong><small>${cal28Meta(ev, day)}</small>${track}</div>` +
        `<div class="module-item-actions">${actions}</div></article>`
      );
    })
    .join('');
}
