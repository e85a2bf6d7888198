// The calendar as an iCalendar file: the lines written for typical items, folding and escaping,
// the chosen range, and the file read back by ical.js against the calendar's own collection.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import ICAL from 'ical.js';
import {
  CAL28_GROUPS,
  ICS_BAD_ORDER,
  ICS_MISSING_DATES,
  cal28Collect,
  cal28IcsEntries,
  cal28IcsRange,
  cal28IcsText,
  cal28Key,
  cal28OnDay,
  cal28ParseDate,
  cal28Plain,
  cal28TimedSegment,
  cal28TouchesDay,
  icsFold,
  icsText,
} from '../../web/js/lib/calendar/model.js';
import { buildContent } from '../../web/js/lib/data/content.js';

const D = cal28ParseDate;
const NOW = Date.UTC(2027, 0, 1, 8, 0, 0);
const exportText = (first, last, source, groups = CAL28_GROUPS) => cal28IcsText(cal28IcsEntries(D(first), D(last), source, groups), NOW);
const physicalLines = (text) => text.split('\r\n').slice(0, -1);

// The VEVENT blocks (as written, folded) whose UID starts with `prefix`.
function blocks(text, prefix) {
  const out = [];
  let current = null;
  for (const line of physicalLines(text)) {
    if (line === 'BEGIN:VEVENT') current = [line];
    else if (current) current.push(line);
    if (line === 'END:VEVENT') {
      if (current.some((l) => l.startsWith(`UID:${prefix}`))) out.push(current);
      current = null;
    }
  }
  return out;
}

const item = (id, fields) => ({ id, title: id, kind: 'date', group: 'important', allDay: true, scheduleMode: 'single', ...fields });
const weekly = (count) => ({ interval: 1, unit: 'week', endMode: 'count', count });

const LINES = [
  {
    name: 'an all-day item over three days ends the day after its last day',
    item: item('colmar', { title: 'Week-end à Colmar', kind: 'reunion', group: 'couple', startDate: '2027-03-19', endDate: '2027-03-21' }),
    want: [
      [
        'BEGIN:VEVENT',
        'UID:calendar-colmar-2027-03-19@velune',
        'DTSTAMP:20270101T080000Z',
        'DTSTART;VALUE=DATE:20270319',
        'DTEND;VALUE=DATE:20270322',
        'SUMMARY:Week-end à Colmar',
        'CATEGORIES:Nous',
        'TRANSP:TRANSPARENT',
        'END:VEVENT',
      ],
    ],
  },
  {
    name: 'a timed item keeps its wall-clock times in Paris, its note as description',
    item: item('dentiste', {
      title: 'Dentiste',
      note: 'Cabinet rue Haute',
      group: 'organization',
      allDay: false,
      startDate: '2027-04-06',
      startTime: '09:15',
      endTime: '10:00',
    }),
    want: [
      [
        'BEGIN:VEVENT',
        'UID:calendar-dentiste-2027-04-06@velune',
        'DTSTAMP:20270101T080000Z',
        'DTSTART;TZID=Europe/Paris:20270406T091500',
        'DTEND;TZID=Europe/Paris:20270406T100000',
        'SUMMARY:Dentiste',
        'DESCRIPTION:Cabinet rue Haute',
        'CATEGORIES:Organisation',
        'END:VEVENT',
      ],
    ],
  },
  {
    name: 'an overnight item ends the next morning',
    item: item('nuit', {
      title: 'Garde de nuit',
      kind: 'work',
      group: 'work',
      allDay: false,
      startDate: '2027-05-07',
      startTime: '22:00',
      endTime: '02:00',
    }),
    want: [
      [
        'BEGIN:VEVENT',
        'UID:calendar-nuit-2027-05-07@velune',
        'DTSTAMP:20270101T080000Z',
        'DTSTART;TZID=Europe/Paris:20270507T220000',
        'DTEND;TZID=Europe/Paris:20270508T020000',
        'SUMMARY:Garde de nuit',
        'CATEGORIES:Travail Quenda',
        'END:VEVENT',
      ],
    ],
  },
  {
    name: 'a weekly repeat with a count is one series',
    item: item('piscine', {
      title: 'Piscine',
      group: 'couple',
      allDay: false,
      startDate: '2027-01-06',
      startTime: '18:30',
      endTime: '19:30',
      scheduleMode: 'repeat',
      repeat: weekly(6),
    }),
    want: [
      [
        'BEGIN:VEVENT',
        'UID:calendar-piscine-2027-01-06@velune',
        'DTSTAMP:20270101T080000Z',
        'DTSTART;TZID=Europe/Paris:20270106T183000',
        'DTEND;TZID=Europe/Paris:20270106T193000',
        'RRULE:FREQ=WEEKLY;COUNT=6',
        'SUMMARY:Piscine',
        'CATEGORIES:Nous',
        'END:VEVENT',
      ],
    ],
  },
  {
    name: 'a series that began before the range keeps its first date; its until date becomes the exact count',
    item: item('marche', {
      title: 'Marché',
      group: 'organization',
      startDate: '2026-12-05',
      scheduleMode: 'repeat',
      repeat: { interval: 2, unit: 'week', endMode: 'until', until: '2027-02-27' },
    }),
    want: [
      [
        'BEGIN:VEVENT',
        'UID:calendar-marche-2026-12-05@velune',
        'DTSTAMP:20270101T080000Z',
        'DTSTART;VALUE=DATE:20261205',
        'DTEND;VALUE=DATE:20261206',
        'RRULE:FREQ=WEEKLY;INTERVAL=2;COUNT=7',
        'SUMMARY:Marché',
        'CATEGORIES:Organisation',
        'TRANSP:TRANSPARENT',
        'END:VEVENT',
      ],
    ],
  },
  {
    name: 'a yearly repeat without end is counted up to the end of the range',
    item: item('maman', {
      title: 'Anniversaire de Maman',
      startDate: '1990-06-12',
      scheduleMode: 'repeat',
      repeat: { interval: 1, unit: 'year', endMode: 'forever', count: 400 },
    }),
    want: [
      [
        'BEGIN:VEVENT',
        'UID:calendar-maman-1990-06-12@velune',
        'DTSTAMP:20270101T080000Z',
        'DTSTART;VALUE=DATE:19900612',
        'DTEND;VALUE=DATE:19900613',
        'RRULE:FREQ=YEARLY;COUNT=38',
        'SUMMARY:Anniversaire de Maman',
        'CATEGORIES:Repères',
        'TRANSP:TRANSPARENT',
        'END:VEVENT',
      ],
    ],
  },
  {
    name: 'a monthly repeat from 31 January clamps as the calendar does, one event per occurrence',
    item: item('loyer', {
      title: 'Loyer',
      group: 'organization',
      startDate: '2027-01-31',
      scheduleMode: 'repeat',
      repeat: { interval: 1, unit: 'month', endMode: 'count', count: 4 },
    }),
    want: ['20270131', '20270228', '20270328', '20270428'].map((d) => {
      const next = { 20270131: '20270201', 20270228: '20270301', 20270328: '20270329', 20270428: '20270429' }[d];
      const iso = `${d.slice(0, 4)}-${d.slice(4, 6)}-${d.slice(6)}`;
      return [
        'BEGIN:VEVENT',
        `UID:calendar-loyer-${iso}@velune`,
        'DTSTAMP:20270101T080000Z',
        `DTSTART;VALUE=DATE:${d}`,
        `DTEND;VALUE=DATE:${next}`,
        'SUMMARY:Loyer',
        'CATEGORIES:Organisation',
        'TRANSP:TRANSPARENT',
        'END:VEVENT',
      ];
    }),
  },
  {
    name: 'a title with a comma, a semicolon, a line break and emoji is escaped and folded between characters',
    item: item('pique', {
      title:
        'Pique-nique, plage; soleil\nN’oublie pas 🧺 la nappe à carrés rouges et blancs, le thé glacé et les fraises du jardin 🍓🍓🍓 pour nous deux',
      group: 'couple',
      startDate: '2027-07-14',
    }),
    want: [
      [
        'BEGIN:VEVENT',
        'UID:calendar-pique-2027-07-14@velune',
        'DTSTAMP:20270101T080000Z',
        'DTSTART;VALUE=DATE:20270714',
        'DTEND;VALUE=DATE:20270715',
        'SUMMARY:Pique-nique\\, plage\\; soleil\\nN’oublie pas 🧺 la nappe à carr',
        ' és rouges et blancs\\, le thé glacé et les fraises du jardin 🍓🍓',
        ' 🍓 pour nous deux',
        'CATEGORIES:Nous',
        'TRANSP:TRANSPARENT',
        'END:VEVENT',
      ],
    ],
  },
];

describe('calendar export lines', () => {
  it('writes the expected VEVENT lines for each kind of item', () => {
    for (const c of LINES) {
      const text = exportText('2027-01-01', '2027-12-31', { data: {}, content: { calendar: [c.item] } });
      assert.deepEqual(blocks(text, `calendar-${c.item.id}-`), c.want, c.name);
    }
  });

  it('frames the file: calendar header, one Paris time zone, CRLF endings, lines of at most 75 octets', () => {
    const text = exportText('2027-01-01', '2027-12-31', { data: {}, content: { calendar: LINES.map((c) => c.item) } });
    const lines = physicalLines(text);
    assert.deepEqual(lines.slice(0, 4), ['BEGIN:VCALENDAR', 'VERSION:2.0', 'PRODID:-//Velune//Calendrier partagé//FR', 'CALSCALE:GREGORIAN']);
    assert.equal(lines.at(-1), 'END:VCALENDAR');
    assert.ok(text.endsWith('END:VCALENDAR\r\n'));
    assert.equal(text.replace(/\r\n/g, '').includes('\n'), false, 'no bare line feed');
    assert.equal(text.replace(/\r\n/g, '').includes('\r'), false, 'no bare carriage return');
    assert.equal(lines.filter((l) => l === 'BEGIN:VTIMEZONE').length, 1);
    const strict = new TextDecoder('utf-8', { fatal: true });
    for (const line of lines) {
      const bytes = Buffer.from(line, 'utf8');
      assert.ok(bytes.length <= 75, `${bytes.length} octets: ${line}`);
      strict.decode(bytes); // throws when a cut splits a character
    }
  });

  it('escapes text values and folds any line back to itself', () => {
    const TEXT = [
      ['a,b;c\\d', 'a\\,b\\;c\\\\d'],
      ['un\r\ndeux\rtrois\nquatre', 'un\\ndeux\\ntrois\\nquatre'],
      ['tab\there\u0007bell', 'tab\there' + 'bell'],
      [undefined, ''],
    ];
    for (const [input, want] of TEXT) assert.equal(icsText(input), want, JSON.stringify(input));

    const FOLD = [
      ['a'.repeat(75), ['a'.repeat(75)]],
      ['a'.repeat(76), ['a'.repeat(75), ' a']],
      [`${'a'.repeat(74)}é`, ['a'.repeat(74), ' é']],
      [`${'a'.repeat(72)}👩‍❤️‍👨`, [`${'a'.repeat(72)}`, ' 👩‍❤️‍👨']],
      ['é'.repeat(80), ['é'.repeat(37), ` ${'é'.repeat(37)}`, ` ${'é'.repeat(6)}`]],
    ];
    for (const [line, want] of FOLD) {
      const folded = icsFold(line);
      assert.deepEqual(folded.split('\r\n'), want, line);
      assert.equal(folded.replace(/\r\n /g, ''), line);
    }
  });
});

describe('calendar export range', () => {
  it('covers twelve months from today, or the chosen days', () => {
    const RANGES = [
      [
        ['year', '2026-12-15'],
        ['2026-12-15', '2027-12-14'],
      ],
      [
        ['year', '2028-02-29'],
        ['2028-02-29', '2029-02-28'],
      ],
      [
        ['year', '2027-01-01'],
        ['2027-01-01', '2027-12-31'],
      ],
      [
        ['custom', '2026-12-15', '2027-03-01', '2027-03-01'],
        ['2027-03-01', '2027-03-01'],
      ],
      [
        ['custom', '2026-12-15', ' 2027-03-01 ', '2027-08-31'],
        ['2027-03-01', '2027-08-31'],
      ],
    ];
    for (const [[choice, today, from, to], want] of RANGES) {
      assert.deepEqual(cal28IcsRange(choice, D(today), from, to).map(cal28Key), want, `${choice} ${today} ${from} ${to}`);
    }
  });

  it('refuses a chosen range it cannot read, in French', () => {
    const BAD = [
      ['', '2027-03-01', ICS_MISSING_DATES],
      ['2027-03-01', '', ICS_MISSING_DATES],
      ['2027-02-30', '2027-03-01', ICS_MISSING_DATES],
      ['1 mars', '2027-03-31', ICS_MISSING_DATES],
      ['2027-03-02', '2027-03-01', ICS_BAD_ORDER],
    ];
    for (const [from, to, message] of BAD) assert.throws(() => cal28IcsRange('custom', D('2027-01-01'), from, to), { message }, `${from} → ${to}`);
  });
});

// The built-in content of a build in December 2026, with items of every schedule the editor makes.
const DATA = buildContent({ buildDate: '2026-12-01', access: {} });
const ITEMS = [
  item('weekly-evening', {
    title: 'Cours de danse',
    group: 'couple',
    allDay: false,
    startDate: '2026-11-04',
    startTime: '19:00',
    endTime: '20:30',
    scheduleMode: 'repeat',
    repeat: { interval: 1, unit: 'week', endMode: 'forever', count: 400 },
  }),
  item('overnight', {
    title: 'Nuit au refuge',
    group: 'couple',
    allDay: false,
    startDate: '2027-01-13',
    startTime: '22:00',
    endTime: '02:00',
    scheduleMode: 'repeat',
    repeat: { interval: 3, unit: 'week', endMode: 'count', count: 12 },
  }),
  item('daily-until', {
    title: 'Kiné',
    group: 'organization',
    allDay: false,
    startDate: '2027-02-01',
    startTime: '07:00',
    endTime: '07:30',
    scheduleMode: 'repeat',
    repeat: { interval: 1, unit: 'day', endMode: 'until', until: '2027-03-10' },
  }),
  item('daily-forever', {
    title: 'Vitamines',
    group: 'organization',
    allDay: false,
    startDate: '2026-01-01',
    startTime: '08:00',
    endTime: '08:00',
    scheduleMode: 'repeat',
    repeat: { interval: 1, unit: 'day', endMode: 'forever', count: 400 },
  }),
  item('month-31', {
    title: 'Loyer',
    group: 'organization',
    startDate: '2027-01-31',
    scheduleMode: 'repeat',
    repeat: { interval: 1, unit: 'month', endMode: 'count', count: 14 },
  }),
  item('month-15', {
    title: 'Facture',
    group: 'organization',
    startDate: '2026-11-15',
    endDate: '2026-11-16',
    scheduleMode: 'repeat',
    repeat: { interval: 2, unit: 'month', endMode: 'forever', count: 400 },
  }),
  item('year-29', {
    title: 'Anniversaire de Lou',
    startDate: '2024-02-29',
    scheduleMode: 'repeat',
    repeat: { interval: 1, unit: 'year', endMode: 'forever', count: 400 },
  }),
  item('year-plain', {
    title: 'Fête de Mamie',
    startDate: '2020-09-09',
    scheduleMode: 'repeat',
    repeat: { interval: 1, unit: 'year', endMode: 'count', count: 10 },
  }),
  item('several', {
    title: 'Répétitions',
    group: 'organization',
    startDate: '2027-05-20',
    endDate: '2027-05-21',
    scheduleMode: 'multiple',
    multiDates: ['2027-04-02', '2027-05-20', '2027-09-30', ''],
  }),
  item('custody-item', {
    title: 'Solvane à la mer',
    kind: 'custody',
    group: 'custody',
    allDay: false,
    startDate: '2027-07-25',
    endDate: '2027-07-27',
    startTime: '10:00',
    endTime: '18:00',
  }),
  item('unknown-group', { title: 'Théâtre & <vous>', group: 'ailleurs', startDate: '2027-10-10' }),
  item('summer-time', { title: 'Pique-nique', group: 'couple', allDay: false, startDate: '2027-07-01', startTime: '10:00', endTime: '12:00' }),
];
const HIDDEN = ['holiday-2027-5-1', `visit-${DATA.visits[0].start}-${DATA.visits[0].end}`];
const SOURCE = { data: DATA, content: { calendar: ITEMS, hiddenCalendarBuiltIns: HIDDEN } };

// What a day shows: titles with their times on that day, from calendar-shaped events.
function dayView(day, events) {
  return events
    .filter((ev) => cal28TouchesDay(ev, day))
    .map((ev) => {
      const seg = cal28TimedSegment(ev, day);
      return ev.allDay ? `${cal28Plain(ev.title)} · journée` : `${cal28Plain(ev.title)} · ${seg.startMin}–${seg.endMin}`;
    })
    .sort();
}

const wallClock = (t) => Date.UTC(t.year, t.month - 1, t.day, t.hour, t.minute, t.second);

// Every occurrence the file holds up to `last`, as calendar-shaped events, read by ical.js.
function readBack(text, last) {
  const root = new ICAL.Component(ICAL.parse(text));
  const zone = root.getFirstSubcomponent('vtimezone');
  ICAL.TimezoneService.register(zone);
  const out = [];
  for (const vevent of root.getAllSubcomponents('vevent')) {
    const event = new ICAL.Event(vevent);
    const occurrences = [];
    if (event.isRecurring()) {
      const it = event.iterator();
      for (let next = it.next(); next && wallClock(next) <= last; next = it.next()) occurrences.push(event.getOccurrenceDetails(next));
    } else {
      occurrences.push({ startDate: event.startDate, endDate: event.endDate });
    }
    for (const { startDate, endDate } of occurrences) {
      const base = { title: event.summary, uid: event.uid, group: vevent.getFirstPropertyValue('categories') };
      if (startDate.isDate) out.push({ ...base, allDay: true, start: wallClock(startDate), end: wallClock(endDate) - 86400000 });
      else out.push({ ...base, allDay: false, startAt: wallClock(startDate), endAt: wallClock(endDate), utc: startDate.toUnixTime() });
    }
  }
  return { events: out, vevents: root.getAllSubcomponents('vevent') };
}

describe('calendar export read back by ical.js', () => {
  const FIRST = '2027-01-01';
  const LAST = '2027-12-31';
  const GROUP_SETS = [CAL28_GROUPS, ['couple', 'custody', 'organization', 'important']];

  it('holds, day by day over a year, exactly what the calendar shows', () => {
    // Collected with a week on each side, as the month view around 1 January collects: a window's
    // first day leaves out the night of an occurrence dated the day before, the file does not.
    const collected = cal28Collect(D(FIRST) - 7 * 86400000, D(LAST) + 7 * 86400000, SOURCE);
    for (const groups of GROUP_SETS) {
      const text = exportText(FIRST, LAST, SOURCE, groups);
      const { events } = readBack(text, D(LAST) + 86400000);
      const state = { filters: new Set(groups), search: '' };
      let shown = 0;
      for (let day = D(FIRST); day <= D(LAST); day += 86400000) {
        const want = dayView(day, cal28OnDay(day, collected, state));
        shown += want.length;
        assert.deepEqual(dayView(day, events), want, `${cal28Key(day)} (${groups.join(', ')})`);
      }
      assert.ok(shown > 365, `a year of days with events (${shown})`);
    }
  });

  it('leaves hidden built-ins out and places wall-clock times in Paris, summer and winter', () => {
    const { events } = readBack(exportText(FIRST, LAST, SOURCE), D(LAST) + 86400000);
    const titles = new Set(events.map((ev) => ev.title));
    assert.ok(titles.has('Ascension') && !events.some((ev) => ev.uid === 'holiday-2027-5-1@velune'));
    assert.ok(!events.some((ev) => ev.uid.startsWith(HIDDEN[1])));
    assert.ok(titles.has('Théâtre & <vous>'));
    const at = (title, day) => events.find((ev) => ev.title === title && cal28Key(ev.startAt) === day);
    assert.equal(at('Pique-nique', '2027-07-01').utc * 1000, Date.UTC(2027, 6, 1, 8, 0));
    assert.equal(at('Cours de danse', '2027-01-13').utc * 1000, Date.UTC(2027, 0, 13, 18, 0));
  });

  it('names every event once, and a later export of another range updates the same events', () => {
    // The second range starts on a Monday inside a custody week.
    const from = D('2027-03-08');
    const first = readBack(exportText(FIRST, LAST, SOURCE), D(LAST));
    const second = readBack(exportText('2027-03-08', '2028-03-07', SOURCE), D('2028-03-07'));
    const uids = (r) => r.vevents.map((v) => v.getFirstPropertyValue('uid'));
    for (const r of [first, second]) assert.equal(new Set(uids(r)).size, uids(r).length, 'unique UIDs');
    const starts = (r) => new Map(r.vevents.map((v) => [v.getFirstPropertyValue('uid'), v.getFirstPropertyValue('dtstart').toString()]));
    const a = starts(first);
    const b = starts(second);
    // Every event of the first file that reaches into the second range is in the second file
    // under the same UID and start, those already begun included.
    const inBoth = first.events.filter((ev) => (ev.allDay ? ev.end >= from : ev.endAt > from));
    const begun = inBoth.filter((ev) => (ev.allDay ? ev.start : ev.startAt) < from).map((ev) => ev.title);
    assert.ok(begun.includes('Tavrin garde Solvane'), begun.join(', '));
    assert.ok(inBoth.length > 100, `${inBoth.length} events in both ranges`);
    for (const ev of inBoth) assert.equal(b.get(ev.uid), a.get(ev.uid), ev.uid);
  });
});
