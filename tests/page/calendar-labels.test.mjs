// Texts of the calendar views: short times, secondary lines, tracks, status, period label,
// next meeting and the agenda's today marker.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  CAL28_GROUPS,
  cal28Collect,
  cal28Meta,
  cal28NextMeetingText,
  cal28ParseDate,
  cal28ParseDateTime,
  cal28PeriodLabelFor,
  cal28RangeForView,
  cal28MovedCursor,
  cal28StatusText,
  cal28TimeTrack,
  cal28TimedShort,
  cal28Key,
  expandCalendarItemDates,
} from '../../web/js/lib/calendar/model.js';
import { buildReunions } from '../../web/js/lib/sections/reunions.js';
import { cal28AgendaMarkup } from '../../web/js/lib/calendar/agenda-view.js';

const D = cal28ParseDate;
const T = cal28ParseDateTime;
const custody = {
  id: 'c',
  type: 'custody',
  group: 'custody',
  title: 'Tavrin garde Solvane',
  allDay: false,
  startAt: T('2027-03-05T19:30'),
  endAt: T('2027-03-12T19:30'),
};

describe('timed labels', () => {
  it('shows custody as start, whole days and end around the two Fridays', () => {
    const cases = [
      ['2027-03-05', 'Solvane · 19:30 →', ' · ce jour : 19:30 → 24:00'],
      ['2027-03-08', 'Solvane · 24h', ' · ce jour : 00:00 → 24:00'],
      ['2027-03-12', 'Solvane · → 19:30', ' · ce jour : 00:00 → 19:30'],
      ['2027-03-13', '', ''],
    ];
    const range = '5 mars 2027 · 19:30 → 12 mars 2027 · 19:30';
    for (const [day, short, today] of cases) {
      assert.equal(cal28TimedShort(custody, D(day)), short, day);
      assert.equal(cal28Meta(custody, D(day)), range + today, day);
    }
    assert.equal(cal28Meta(custody), range);
    const inside = { ...custody, startAt: T('2027-03-05T08:00'), endAt: T('2027-03-05T10:00') };
    assert.equal(cal28TimedShort(inside, D('2027-03-05')), 'Solvane · 08:00–10:00');
  });

  it('writes work and other timed events with 00:00 for a segment ending at midnight', () => {
    const work = {
      type: 'work',
      group: 'work',
      title: 'Travail Quenda',
      role: 'Infirmière',
      allDay: false,
      startAt: T('2027-03-16T15:00'),
      endAt: T('2027-03-16T23:00'),
    };
    assert.equal(cal28TimedShort(work, D('2027-03-16')), 'Travail · 15:00–23:00');
    assert.equal(cal28Meta(work), '15:00–23:00 · Infirmière');
    assert.equal(
      cal28Meta({ ...work, role: undefined, note: 'Remplacement', scheduleLabel: 'Chaque jour · 3 fois' }),
      '15:00–23:00 · Remplacement · Chaque jour · 3 fois',
    );
    assert.equal(cal28Meta({ ...work, role: undefined }), '15:00–23:00 · Travail Quenda');
    const evening = {
      type: 'custom-important',
      allDay: false,
      title: 'Soirée',
      startAt: T('2027-03-16T18:00'),
      endAt: T('2027-03-17T00:00'),
      note: '',
      scheduleLabel: '',
    };
    assert.equal(cal28TimedShort(evening, D('2027-03-16')), '18:00–00:00');
    assert.equal(cal28Meta(evening), '16 mars 2027 · 18:00 → 17 mars 2027 · 00:00');
    assert.equal(cal28Meta({ ...evening, note: 'Chez nous' }), '16 mars 2027 · 18:00 → 17 mars 2027 · 00:00 · Chez nous');
  });

  it('picks the first secondary line that applies to an all-day event', () => {
    const base = { allDay: true, type: 'custom-couple', start: D('2027-03-03'), end: D('2027-03-05') };
    const cases = [
      [{ route: 'Tavrin → Quenda', note: 'x' }, 'Tavrin → Quenda'],
      [{ note: 'Gare', scheduleLabel: 'Chaque mois · 3 fois' }, 'Gare · Chaque mois · 3 fois'],
      [{ note: 'Gare' }, 'Gare'],
      [{ scheduleLabel: '2 dates' }, '3–5 mars · 2 dates'],
      [{}, '3–5 mars'],
    ];
    for (const [extra, want] of cases) assert.equal(cal28Meta({ ...base, ...extra }), want);
  });

  it('draws a 24-hour track with a minimum width and a quoted tooltip', () => {
    const brief = {
      type: 'custom-important',
      allDay: false,
      title: 'x',
      startAt: T('2027-03-16T12:00'),
      endAt: T('2027-03-16T12:05'),
      note: 'dit &quot;oui&quot;',
      scheduleLabel: '"2 dates"',
    };
    const html = cal28TimeTrack(brief, D('2027-03-16'));
    assert.match(html, /class="calendar28-time-row cal28-custom-important"/);
    assert.match(html, /style="left:50\.000%;width:0\.800%"/);
    // The month cell's label leads with the title; a detail within one day names it once.
    assert.match(html, /<span class="calendar28-timed-label"><b>x<\/b> <span class="calendar28-timed-time">12:00–12:05<\/span><\/span>/);
    assert.match(html, /title="16 mars 2027 · 12:00 → 12:05 · dit &quot;oui&quot; · &quot;2 dates&quot;"/);
    assert.doesNotMatch(cal28TimeTrack(brief, D('2027-03-16'), true), /calendar28-timed-label/);
    assert.equal(cal28TimeTrack(brief, D('2027-03-17')), '');
  });
});

describe('status line and period label', () => {
  const all = new Set(CAL28_GROUPS);
  it('says what the filters and search leave visible', () => {
    assert.equal(cal28StatusText(120, { filters: all, search: '' }), 'Toutes les catégories sont visibles.');
    assert.equal(cal28StatusText(2, { filters: all, search: 'noël' }), 'Recherche « noël » · 2 résultats');
    const six = new Set(CAL28_GROUPS.slice(1));
    assert.equal(cal28StatusText(40, { filters: six, search: '' }), '6/7 catégories · 40 résultats');
    assert.equal(cal28StatusText(1, { filters: six, search: 'noël' }), 'Recherche « noël » · 6/7 catégories · 1 résultat');
    assert.equal(cal28StatusText(0, { filters: new Set(), search: '' }), '0/7 catégories · 0 résultat');
  });

  it('labels weeks with the Sunday’s year, months capitalised, years plain', () => {
    assert.equal(cal28PeriodLabelFor('week', D('2026-12-31')), '28 décembre – 3 janvier 2027');
    assert.equal(cal28PeriodLabelFor('week', D('2027-03-03')), '1 mars – 7 mars 2027');
    assert.equal(cal28PeriodLabelFor('month', D('2027-03-31')), 'Mars 2027');
    assert.equal(cal28PeriodLabelFor('agenda', D('2027-08-15')), 'Août 2027');
    assert.equal(cal28PeriodLabelFor('year', D('2027-08-15')), '2027');
  });

  it('gives each view its window and moves months by their first day', () => {
    const range = (view, day) => cal28RangeForView(view, D(day)).map(cal28Key);
    assert.deepEqual(range('month', '2027-03-31'), ['2027-03-01', '2027-04-11']);
    assert.deepEqual(range('month', '2027-08-15'), ['2027-07-26', '2027-09-05']);
    assert.deepEqual(range('week', '2027-01-03'), ['2026-12-28', '2027-01-03']);
    assert.deepEqual(range('agenda', '2028-02-10'), ['2028-02-01', '2028-02-29']);
    assert.deepEqual(range('year', '2027-06-10'), ['2027-01-01', '2027-12-31']);
    const move = (view, day, step) => cal28Key(cal28MovedCursor(view, D(day), step));
    assert.equal(move('month', '2027-03-31', -1), '2027-02-01');
    assert.equal(move('agenda', '2027-12-15', 1), '2028-01-01');
    assert.equal(move('week', '2027-03-31', 1), '2027-04-07');
    assert.equal(move('year', '2027-03-31', -1), '2026-01-01');
  });
});

describe('next meeting', () => {
  const data = {
    visits: [
      { start: '2027-03-05', end: '2027-03-07', direction: 'tavrin_to_quenda' },
      { start: '2027-03-26', end: '2027-03-29', direction: 'quenda_to_tavrin' },
    ],
  };
  const item = { id: 'r', kind: 'reunion', startDate: '2027-03-20', endDate: '2027-03-20', allDay: true, direction: 'quenda_to_tavrin' };

  const reunionsOf = (content) => buildReunions(data, content, expandCalendarItemDates, new Set(content.hiddenCalendarBuiltIns || []));

  it('names the ongoing or next reunion, built-in or the couple’s own', () => {
    const reunions = reunionsOf({ calendar: [item] });
    assert.equal(cal28NextMeetingText(reunions, '2027-03-07'), '5–7 mars · Tavrin → Quenda');
    assert.equal(cal28NextMeetingText(reunions, '2027-03-08'), '20 mars · Quenda → Tavrin');
    assert.equal(cal28NextMeetingText(reunions, '2027-03-21'), '26–29 mars · Quenda → Tavrin');
    assert.equal(cal28NextMeetingText(reunions, '2027-03-30'), 'Aucune date programmée');
    const hidden = reunionsOf({ calendar: [], hiddenCalendarBuiltIns: ['visit-2027-03-05-2027-03-07'] });
    assert.equal(cal28NextMeetingText(hidden, '2027-03-01'), '26–29 mars · Quenda → Tavrin');
  });
});

describe('agenda', () => {
  const ALL = { filters: new Set(CAL28_GROUPS), search: '' };
  const source = {
    data: { school: { zoneB: [{ start: '2027-02-20', end: '2027-03-07', name: 'Hiver' }], zoneC: [] }, dates: {} },
    content: { calendar: [{ id: 'a', title: 'Cinéma', group: 'couple', allDay: true, startDate: '2027-03-10' }] },
  };
  const markup = (today, cursor = '2027-03-15', state = ALL) => {
    const [first, last] = cal28RangeForView('agenda', D(cursor));
    const events = cal28Collect(first, last, source).filter((ev) => state.filters.has(ev.group));
    return cal28AgendaMarkup({ events, cursor: D(cursor), today: D(today) });
  };

  it('lists a holiday begun the month before under its first day, at the top', () => {
    const html = markup('2027-04-02');
    assert.match(
      html,
      /^<div class="calendar28-agenda-list"><section class="calendar28-agenda-day"><button type="button" class="calendar28-agenda-date" data-cal28-date="2027-02-20"><strong>20<\/strong><span>fév.<\/span><small>samedi<\/small>/,
    );
  });

  it('puts the today marker once between the earlier and later days', () => {
    const html = markup('2027-03-08');
    const marker = html.indexOf('calendar28-agenda-now');
    assert.ok(marker > html.indexOf('2027-02-20') && marker < html.indexOf('data-cal28-date="2027-03-10"'));
    assert.equal(html.split('calendar28-agenda-now').length, 2);
    assert.match(html, /<b>Aujourd'hui<\/b><span>lundi 8 mars<\/span>/);
    // Today with events of its own: no marker, the day carries the mark.
    const own = markup('2027-03-10');
    assert.doesNotMatch(own, /calendar28-agenda-now/);
    assert.match(own, /calendar28-agenda-day is-today/);
    // After every group: at the end; another month: none.
    assert.match(markup('2027-03-30'), /calendar28-agenda-now[^]*<\/button><\/div>$/);
    assert.doesNotMatch(markup('2027-04-02'), /calendar28-agenda-now/);
  });

  it('shows its two empty notices', () => {
    const none = { filters: new Set(), search: '' };
    const current = markup('2027-03-08', '2027-03-15', none);
    assert.match(current, /^<button type="button" class="calendar28-agenda-now"/);
    assert.match(
      current,
      /class="calendar28-no-result calendar28-no-result--after-now">.*Aucune date visible.*Les filtres ou la recherche ne montrent aucun événement pour ce mois\./,
    );
    const other = markup('2027-05-08', '2027-03-15', none);
    assert.match(
      other,
      /^<div class="calendar28-no-result"><span aria-hidden="true">⌕<\/span><strong>Aucune date trouvée<\/strong><p>Essaie un autre mot ou réactive une catégorie\.<\/p><\/div>$/,
    );
  });
});
