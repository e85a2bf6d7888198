// Day counts, months together, reunion texts and the reunion panel states.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { daysBetween, daysUntil, isoNoon, monthsTogether } from '../../web/js/lib/sections/days.js';
import {
  buildReunions,
  journeyDateText,
  reunionPanel,
  reunionRangeText,
  reunionRouteText,
  upcomingReunions,
} from '../../web/js/lib/sections/reunions.js';
import { bigEventTile, drawWish, nextBigEvent, WISHES } from '../../web/js/lib/sections/big-event.js';
import { expandCalendarItemDates } from '../../web/js/lib/calendar/expand.js';

// A zone with daylight saving, so the change days below are real ones.
process.env.TZ = 'Europe/Paris';

// Local wall-clock moments.
const at = (y, m, d, h = 0, min = 0) => new Date(y, m - 1, d, h, min);

describe('day counts', () => {
  it('count whole calendar days across the spring and autumn changes of Europe/Paris', () => {
    // 2025-03-30 (23 hours) and 2025-10-26 (25 hours) are change days in this zone.
    assert.equal(new Date(2025, 2, 31) - new Date(2025, 2, 30), 23 * 3600000);
    assert.equal(daysBetween(isoNoon('2025-03-29'), at(2025, 3, 31, 0, 30)), 2);
    assert.equal(daysBetween(isoNoon('2025-03-29'), at(2025, 3, 30, 23, 59)), 1);
    assert.equal(daysBetween(isoNoon('2025-10-25'), at(2025, 10, 27, 0, 1)), 2);
    assert.equal(daysUntil('2025-03-31', at(2025, 3, 29, 23, 30)), 2);
  });

  it('go up at midnight only', () => {
    assert.equal(daysBetween(isoNoon('2024-01-01'), at(2024, 1, 1, 23, 59)), 0);
    assert.equal(daysBetween(isoNoon('2024-01-01'), at(2024, 1, 2, 0, 0)), 1);
  });
});

describe('monthsTogether', () => {
  const cases = [
    ['on the day itself', isoNoon('2023-04-22'), at(2023, 4, 22, 20), 0],
    ['the day after', isoNoon('2023-04-22'), at(2023, 4, 23), 0],
    ['one month later to the day', isoNoon('2023-04-22'), at(2023, 5, 22, 0, 1), 1],
    ['the day before the month', isoNoon('2023-04-22'), at(2023, 5, 21, 23, 59), 0],
    ['from the 31st, on a 30-day month end', isoNoon('2023-01-31'), at(2023, 4, 30), 2],
    ['from the 31st, on the 31st', isoNoon('2023-01-31'), at(2023, 3, 31), 2],
    ['from the 31st, on the 1st after February', isoNoon('2023-01-31'), at(2023, 3, 1), 1],
    ['from the 31st, on 28 February', isoNoon('2023-01-31'), at(2023, 2, 28), 0],
    ['across years', isoNoon('2023-04-22'), at(2025, 4, 22), 24],
    ['never below zero', at(2025, 1, 1), at(2024, 1, 1), 12],
  ];
  for (const [name, from, to, want] of cases) {
    it(name, () => assert.equal(monthsTogether(from, to), want));
  }
});

describe('reunion texts', () => {
  const cases = [
    [{ start: '2026-05-05', end: '2026-05-05', direction: 'tavrin_to_quenda' }, '5 mai', '05 mai', 'Tavrin → Quenda'],
    [{ start: '2026-03-02', end: '2026-03-09', direction: 'quenda_to_tavrin' }, '2–9 mars', '02–09 mars', 'Quenda → Tavrin'],
    [{ start: '2026-01-30', end: '2026-02-02', direction: 'x' }, '30 janvier → 2 février', '30 janv. → 02 févr.', 'Quenda → Tavrin'],
    [{ start: '2025-12-30', end: '2026-01-03', direction: 'tavrin_to_quenda' }, '30 décembre → 3 janvier', '30 déc. → 03 janv.', 'Tavrin → Quenda'],
    [{ start: '2026-06-10', end: '2026-06-12' }, '10–12 juin', '10–12 juin', 'Quenda → Tavrin'],
  ];
  for (const [r, range, journey, route] of cases) {
    it(`${r.start} → ${r.end}`, () => {
      assert.equal(reunionRangeText(r), range);
      assert.equal(journeyDateText(r), journey);
      assert.equal(reunionRouteText(r), route);
    });
  }
});

describe('reunion list', () => {
  const data = {
    visits: [
      { start: '2026-03-10', end: '2026-03-12', direction: 'tavrin_to_quenda' },
      { start: '2026-01-05', end: '2026-01-06', direction: 'quenda_to_tavrin' },
    ],
  };
  const weekly = {
    id: 'r1',
    kind: 'couple',
    reunion: true,
    startDate: '2026-03-10',
    endDate: '2026-03-10',
    scheduleMode: 'repeat',
    repeat: { interval: 1, unit: 'week', endMode: 'count', count: 3, until: '' },
  };

  it('puts built-in visits first on the same day, expands items and drops hidden visits', () => {
    const list = buildReunions(
      data,
      { calendar: [weekly, { id: 'x', kind: 'work', startDate: '2026-01-01' }] },
      expandCalendarItemDates,
      new Set(['visit-2026-01-05-2026-01-06']),
    );
    assert.deepEqual(
      list.map((r) => [r.start, r.custom, r.occurrence ?? null]),
      [
        ['2026-03-10', false, null],
        ['2026-03-10', true, 0],
        ['2026-03-17', true, 1],
        ['2026-03-24', true, 2],
      ],
    );
    assert.equal(list[1].title, 'Ensemble');
    assert.equal(list[1].direction, 'tavrin_to_quenda');
  });

  it('keeps a reunion under way as upcoming until its last day', () => {
    const list = buildReunions(data, {}, expandCalendarItemDates);
    assert.deepEqual(
      upcomingReunions(list, '2026-03-12').map((r) => r.start),
      ['2026-03-10'],
    );
    assert.deepEqual(upcomingReunions(list, '2026-03-13'), []);
  });
});

describe('reunion panel', () => {
  const r = (start, end = start) => ({ start, end, direction: 'tavrin_to_quenda' });
  const today = at(2026, 5, 10, 9);
  const cases = [
    ['first day', [r('2026-05-10', '2026-05-12')], ['♡', 'ensemble', "Aujourd'hui", 'is-now', 'Ensemble']],
    ['last day', [r('2026-05-08', '2026-05-10')], ['♡', 'ensemble', "Aujourd'hui", 'is-now', 'Ensemble']],
    ['tomorrow', [r('2026-05-11')], ['1', 'jour', 'Demain', 'is-soon', 'Demain']],
    ['in three days', [r('2026-05-13')], ['3', 'jours', 'J-3', 'is-soon', 'J-3']],
    ['in four days', [r('2026-05-14')], ['4', 'jours', 'J-4', '', 'J-4']],
  ];
  for (const [name, upcoming, [orb, unit, tile, cardClass, label]] of cases) {
    it(name, () => {
      const panel = reunionPanel(upcoming, today);
      assert.deepEqual([panel.orb, panel.unit, panel.tile, panel.cardClass, panel.items[0].label], [orb, unit, tile, cardClass, label]);
      assert.equal(panel.summary, 'Une prochaine date est déjà programmée.');
    });
  }

  it('lists four at most, the first marked next, with the count in the summary', () => {
    const panel = reunionPanel(
      ['2026-05-20', '2026-06-01', '2026-07-01', '2026-08-01', '2026-09-01'].map((d) => r(d)),
      today,
    );
    assert.equal(panel.items.length, 4);
    assert.deepEqual(panel.items[0].classes, ['reunion-upcoming-item', 'route-t', 'is-next']);
    assert.equal(panel.summary, '5 prochaines retrouvailles sont déjà programmées.');
  });

  it('has an empty state', () => {
    const panel = reunionPanel([], today);
    assert.equal(panel.tile, '—');
    assert.equal(panel.summary, "Aucune prochaine date n'est encore enregistrée.");
  });
});

describe('big event', () => {
  const dates = {
    firstMessage: '2023-02-11',
    coupleAnniversary: { month: 4, day: 22 },
    tavrinBirthday: { month: 9, day: 3 },
    quendaBirthday: { month: 1, day: 17 },
  };
  it('is today on a birthday, then counts to the next marker', () => {
    const onBirthday = bigEventTile(nextBigEvent(dates, at(2026, 9, 3, 22)), at(2026, 9, 3, 22));
    assert.deepEqual(onBirthday, { count: "Aujourd'hui", name: 'Anniversaire de Tavrin', soon: true, today: true });
    const after = bigEventTile(nextBigEvent(dates, at(2026, 9, 4)), at(2026, 9, 4));
    assert.equal(after.name, 'Anniversaire de Quenda');
    assert.equal(after.count, `J-${Math.round((new Date(2027, 0, 17, 12) - new Date(2026, 8, 4, 12)) / 86400000)}`);
    assert.equal(after.soon, false);
  });
  it('says Demain the day before and is soon within 14 days', () => {
    assert.equal(bigEventTile(nextBigEvent(dates, at(2026, 2, 10)), at(2026, 2, 10)).count, 'Demain');
    const tile = bigEventTile(nextBigEvent(dates, at(2026, 4, 8)), at(2026, 4, 8));
    assert.deepEqual([tile.count, tile.name, tile.soon, tile.today], ['J-14', 'Anniversaire de couple', true, false]);
  });
});

describe('wishing star', () => {
  it('never draws the wish already shown, and starts from a text outside the list', () => {
    assert.equal(WISHES.length, 7);
    assert.ok(!WISHES.includes("Toucher l'étoile."));
    let current = "Toucher l'étoile.";
    for (let i = 0; i < 200; i += 1) {
      const next = drawWish(current);
      assert.notEqual(next, current);
      assert.ok(WISHES.includes(next));
      current = next;
    }
    assert.equal(
      drawWish(WISHES[0], () => 0.999999),
      WISHES[6],
    );
    assert.equal(
      drawWish(WISHES[0], () => 0),
      WISHES[1],
    );
  });
});
