// Collecting a window: sources, hidden built-ins, user items, sorting, matching and segments.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  cal28Collect,
  cal28Match,
  cal28OnDay,
  cal28ParseDate,
  cal28ParseDateTime,
  cal28TimedSegment,
  cal28TouchesDay,
} from '../../web/js/lib/calendar/model.js';

const D = cal28ParseDate;
const T = cal28ParseDateTime;
const ALL = { filters: new Set(['couple', 'custody', 'work', 'important', 'holiday', 'organization', 'school']), search: '' };

const DATA = {
  dates: {
    firstMessage: '2023-02-11',
    coupleAnniversary: { month: 4, day: 22 },
    tavrinBirthday: { month: 9, day: 3 },
    quendaBirthday: { month: 1, day: 17 },
  },
  visits: [
    { start: '2027-03-19', end: '2027-03-21', direction: 'tavrin_to_quenda' },
    { start: '2027-03-26', end: '2027-03-28', direction: 'ailleurs' },
    { start: '2027-06-01', end: '2027-06-03', direction: 'quenda_to_tavrin' },
  ],
  workSchedule: [
    { date: '2027-03-16', start: '06:30', end: '14:00', role: 'Infirmière' },
    { date: '2027-04-02', start: '13:30', end: '21:00', role: 'Infirmière' },
  ],
  school: {
    zoneB: [{ start: '2027-02-20', end: '2027-03-07', name: 'Hiver' }],
    zoneC: [{ start: '2027-03-06', end: '2027-03-21', name: 'Hiver' }],
  },
  custody: {
    normalAnchor: '2026-09-04T19:30:00',
    normalDurationDays: 7,
    normalCycleDays: 14,
    summerAnchor: '2027-07-02T19:30:00',
    summerDurationDays: 14,
    summerCycleDays: 28,
    summerMonths: [6, 7],
  },
};

const collect = (first, last, content = {}) => cal28Collect(D(first), D(last), { data: DATA, content });
const ids = (events) => events.map((ev) => ev.id);

describe('cal28Collect sources', () => {
  it('turns visits, shifts, school holidays, custody and annual dates into records', () => {
    const events = collect('2027-03-01', '2027-03-31');
    const byId = Object.fromEntries(events.map((ev) => [ev.id, ev]));
    assert.deepEqual(byId['visit-2027-03-19-2027-03-21'], {
      id: 'visit-2027-03-19-2027-03-21',
      builtinKey: 'visit-2027-03-19-2027-03-21',
      type: 'together-tavrin',
      group: 'couple',
      title: 'Ensemble',
      route: 'Tavrin → Quenda',
      allDay: true,
      start: D('2027-03-19'),
      end: D('2027-03-21'),
    });
    // An unknown direction counts as Quenda travelling.
    assert.equal(byId['visit-2027-03-26-2027-03-28'].type, 'together-quenda');
    assert.equal(byId['visit-2027-03-26-2027-03-28'].route, 'Quenda → Tavrin');
    const shift = byId['work-2027-03-16'];
    assert.deepEqual(
      [shift.startAt, shift.endAt, shift.role, shift.title],
      [T('2027-03-16T06:30'), T('2027-03-16T14:00'), 'Infirmière', 'Travail Quenda'],
    );
    assert.equal(byId['zoneb-2027-02-20'].title, 'Vacances B · Hiver');
    assert.equal(byId['zonec-2027-03-06'].group, 'school');
    assert.ok(byId['holiday-2027-03-29-1'], 'Easter Monday');
    // Fridays 5 and 19 March; the periods of 19 February and 2 April lie outside the margins.
    assert.deepEqual(
      events.filter((ev) => ev.type === 'custody').map((ev) => ev.startAt),
      [T('2027-03-05T19:30'), T('2027-03-19T19:30')],
    );
    assert.equal(byId['work-2027-04-02'], undefined, 'a shift outside the window');
    assert.equal(byId['visit-2027-06-01-2027-06-03'], undefined);
  });

  it('leaves hidden built-ins out: the whole custody rule, and only one year of a holiday', () => {
    const hidden = ['custody-rule', 'holiday-2027-5-1', 'visit-2027-03-19-2027-03-21', 'work-2027-03-16', 'zoneb-2027-02-20'];
    const events = collect('2026-03-01', '2028-12-31', { hiddenCalendarBuiltIns: hidden });
    const got = new Set(ids(events));
    assert.equal(
      events.some((ev) => ev.type === 'custody'),
      false,
    );
    for (const key of hidden.slice(1)) assert.equal(got.has(key), false, key);
    assert.ok(got.has('holiday-2026-5-1'));
    assert.ok(got.has('holiday-2028-5-1'));
  });

  it('builds user occurrences with escaped texts, fallbacks and per-window indexes', () => {
    const content = {
      calendar: [
        {
          id: 'a"b',
          title: '<b>Dîner</b> & "nous"',
          note: "L'adresse",
          kind: 'reunion',
          group: 'couple',
          allDay: true,
          startDate: '2027-03-02',
          endDate: '2027-03-03',
          scheduleMode: 'repeat',
          repeat: { interval: 1, unit: 'week', endMode: 'count', count: 3 },
        },
        { id: 'x', title: '', kind: 'autre', group: 'nimporte', startDate: '2027-03-10' },
        { id: 'w', title: 'Garde', kind: 'work', group: 'work', startDate: '2027-03-11', startTime: '07:00', endTime: '15:00' },
      ],
    };
    const events = collect('2027-03-08', '2027-03-31', content).filter((ev) => ev.custom);
    assert.deepEqual(ids(events), ['custom-a"b-2027-03-09-0', 'custom-x-2027-03-10-0', 'custom-w-2027-03-11-0', 'custom-a"b-2027-03-16-1']);
    const [reunion, other, shift] = events;
    assert.equal(reunion.title, '&lt;b&gt;Dîner&lt;/b&gt; &amp; &quot;nous&quot;');
    assert.equal(reunion.note, 'L&#039;adresse');
    assert.equal(reunion.scheduleLabel, 'Chaque semaine · 3 fois');
    assert.equal(reunion.type, 'custom-couple');
    assert.equal(reunion.contentId, 'a"b');
    assert.deepEqual([reunion.start, reunion.end], [D('2027-03-09'), D('2027-03-10')]);
    // Not all-day unless the flag is true; unknown group → important; default times 12:00–13:00.
    assert.deepEqual([other.title, other.group, other.type, other.allDay], ['Notre date', 'important', 'custom-important', false]);
    assert.deepEqual([other.startAt, other.endAt], [T('2027-03-10T12:00'), T('2027-03-10T13:00')]);
    assert.deepEqual([shift.type, shift.group], ['work', 'work']);
  });

  it('runs an overnight item to the next morning and an item with equal times for 24 hours', () => {
    const content = {
      calendar: [
        { id: 'n', title: 'Nuit', startDate: '2027-03-10', startTime: '22:00', endTime: '02:00' },
        { id: 'e', title: 'Journée', startDate: '2027-03-12', startTime: '09:00', endTime: '09:00' },
      ],
    };
    const [night, day] = collect('2027-03-08', '2027-03-14', content).filter((ev) => ev.custom);
    assert.equal(night.endAt, T('2027-03-11T02:00'));
    assert.deepEqual(
      ['2027-03-10', '2027-03-11', '2027-03-12'].map((d) => cal28TouchesDay(night, D(d))),
      [true, true, false],
    );
    const first = cal28TimedSegment(night, D('2027-03-10'));
    const second = cal28TimedSegment(night, D('2027-03-11'));
    assert.deepEqual([first.startMin, first.endMin], [1320, 1440]);
    assert.deepEqual([second.startMin, second.endMin], [0, 120]);
    assert.equal(first.left, (1320 / 1440) * 100);
    assert.equal(second.width, (120 / 1440) * 100);
    assert.equal(day.endAt - day.startAt, 24 * 3600 * 1000);
    // Seen from a window starting the morning after, the night's occurrence is not collected.
    assert.deepEqual(
      collect('2027-03-11', '2027-03-11', content).filter((ev) => ev.custom),
      [],
    );
  });

  it('sorts by start, then group priority, then title by French collation, stably', () => {
    const content = {
      calendar: [
        { id: 'z', title: 'ezra', group: 'organization', allDay: true, startDate: '2027-03-08' },
        { id: 'y', title: 'élan', group: 'organization', allDay: true, startDate: '2027-03-08' },
        { id: 'm', title: 'Minuit', group: 'holiday', startDate: '2027-03-08', startTime: '00:00', endTime: '01:00' },
        { id: 'v', title: 'Avant', group: 'school', allDay: true, startDate: '2027-03-07' },
        { id: 'c1', title: 'Même', group: 'couple', allDay: true, startDate: '2027-03-08' },
        { id: 'c2', title: 'Même', group: 'couple', allDay: true, startDate: '2027-03-08' },
      ],
    };
    const events = collect('2027-03-07', '2027-03-08', content).filter((ev) => ev.custom);
    assert.deepEqual(ids(events), [
      'custom-v-2027-03-07-0',
      'custom-c1-2027-03-08-0',
      'custom-c2-2027-03-08-0',
      'custom-m-2027-03-08-0',
      'custom-y-2027-03-08-0',
      'custom-z-2027-03-08-0',
    ]);
    // A custody span cut to start at midnight (9 March, the day before the window) comes
    // before a holiday of that day.
    const holiday = { id: 'h', title: 'Fête', group: 'holiday', allDay: true, startDate: '2027-03-09', endDate: '2027-03-10' };
    const march = collect('2027-03-10', '2027-03-12', { calendar: [holiday] });
    assert.deepEqual(
      march
        .filter((ev) => ev.type !== 'zonec')
        .slice(0, 2)
        .map((ev) => ev.type),
      ['custody', 'custom-holiday'],
    );
  });

  it('never throws on malformed items and shows what touches no day nowhere', () => {
    const content = {
      calendar: [
        null,
        'texte',
        { id: 'a' },
        { id: 'b', startDate: '2027-0x-10', allDay: true },
        { id: 'c', startDate: '2027-03-10', startTime: 'midi', endTime: '??' },
        { id: 'd', startDate: '2027-03-10', scheduleMode: 'repeat', repeat: { unit: 'siècle', interval: 'deux', count: -5, endMode: 'jamais' } },
        { id: 'e', startDate: '2027-03-12', endDate: '2027-03-01', allDay: true },
      ],
    };
    const events = collect('2027-03-01', '2027-03-31', content).filter((ev) => ev.custom);
    // d: interval and unit fall back to 1 week, a negative count is clamped to one occurrence.
    // e: an end before the start makes a one-day item.
    assert.deepEqual(ids(events), ['custom-d-2027-03-10-0', 'custom-e-2027-03-12-0']);
    assert.equal(events[1].start, events[1].end);
  });
});

describe('cal28Match and cal28OnDay', () => {
  const events = collect('2027-03-01', '2027-03-31', {
    calendar: [{ id: 'l', title: "Dîner chez l'ami & co", group: 'organization', allDay: true, startDate: '2027-03-16' }],
  });
  const titles = (state) => events.filter((ev) => cal28Match(ev, state)).map((ev) => ev.title);
  const DINNER = 'Dîner chez l&#039;ami &amp; co';

  it('searches title, route, role, note and the date text, lower-cased, without folding accents', () => {
    const search = (term) => titles({ ...ALL, search: term });
    // The title is stored escaped; the search still finds its apostrophe and ampersand.
    assert.deepEqual(search("l'ami & co"), [DINNER]);
    assert.deepEqual(search('dîner'), [DINNER]);
    assert.deepEqual(search('diner'), []);
    assert.deepEqual(search('tavrin → quenda'), ['Ensemble']);
    assert.ok(search('infirmière').includes('Travail Quenda'));
    assert.ok(search('29 mars').includes('Lundi de Pâques'));
    assert.ok(search('16 mars 2027 · 06:30').includes('Travail Quenda'));
  });

  it('keeps only active groups, and every view is empty with all filters off', () => {
    assert.deepEqual([...new Set(titles({ filters: new Set(['school']), search: '' }))], ['Vacances B · Hiver', 'Vacances C · Hiver']);
    assert.deepEqual(titles({ filters: new Set(), search: '' }), []);
  });

  it('lists the events touching a day in collection order', () => {
    const day = cal28OnDay(D('2027-03-19'), events, ALL);
    // Zone C began on 6 March, the visit on the 19th, custody at 19:30 that day.
    assert.deepEqual(
      day.map((ev) => ev.type),
      ['zonec', 'together-tavrin', 'custody'],
    );
    // A timed event ending exactly at midnight does not touch the next day.
    const ev = { allDay: false, startAt: T('2027-03-10T18:00'), endAt: T('2027-03-11T00:00') };
    assert.equal(cal28TouchesDay(ev, D('2027-03-11')), false);
    assert.equal(cal28TimedSegment(ev, D('2027-03-10')).endMin, 1440);
  });
});
