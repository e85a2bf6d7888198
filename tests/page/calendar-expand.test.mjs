// Expansion of the couple's calendar items into occurrences, and their schedule labels.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { calendarScheduleLabel, expandCalendarItemDates, isoAdd, isoDayDiff } from '../../web/js/lib/calendar/model.js';

const starts = (occurrences) => occurrences.map((o) => o.startDate);
const repeat = (startDate, rule, extra = {}) => ({ startDate, scheduleMode: 'repeat', repeat: rule, ...extra });

// The repetition walk exactly as written, one isoAdd at a time: the oracle for the fast path.
function referenceRepeat(item, first, last) {
  const r = item.repeat || {};
  const interval = Math.min(365, Math.max(1, Number(r.interval) || 1));
  const unit = ['day', 'week', 'month', 'year'].includes(r.unit) ? r.unit : 'week';
  const until = r.until || '';
  const endMode = r.endMode || (until ? 'until' : 'count');
  const count = Math.min(400, Math.max(1, Number(r.count) || 24));
  const limit = endMode === 'until' && until ? 400 : count;
  const duration = Math.max(0, isoDayDiff(item.startDate, item.endDate || item.startDate));
  const out = [];
  let cursor = item.startDate;
  for (let i = 0; i < limit; i += 1) {
    if (until && cursor > until) break;
    const occ = { startDate: cursor, endDate: isoAdd(cursor, duration, 'day') };
    if (occ.endDate >= first && occ.startDate <= last) out.push(occ);
    if (!until && cursor > last) break;
    const next = isoAdd(cursor, interval, unit);
    if (next === cursor) break;
    cursor = next;
  }
  return out;
}

describe('expandCalendarItemDates', () => {
  it('keeps a clamped day clamped: monthly from 31 January, yearly from 29 February', () => {
    const monthly = expandCalendarItemDates(repeat('2027-01-31', { interval: 1, unit: 'month', endMode: 'count', count: 5 }));
    assert.deepEqual(starts(monthly), ['2027-01-31', '2027-02-28', '2027-03-28', '2027-04-28', '2027-05-28']);
    const leap = expandCalendarItemDates(repeat('2028-01-31', { interval: 1, unit: 'month', endMode: 'count', count: 3 }));
    assert.deepEqual(starts(leap), ['2028-01-31', '2028-02-29', '2028-03-29']);
    const yearly = expandCalendarItemDates(repeat('2028-02-29', { interval: 1, unit: 'year', endMode: 'count', count: 5 }));
    assert.deepEqual(starts(yearly), ['2028-02-29', '2029-02-28', '2030-02-28', '2031-02-28', '2032-02-28']);
  });

  it('runs an until date inclusively, whatever count the item carries', () => {
    const weekly = repeat('2027-01-04', { interval: 1, unit: 'week', endMode: 'until', count: 24, until: '2028-01-03' });
    const got = starts(expandCalendarItemDates(weekly));
    assert.equal(got.length, 53);
    assert.equal(got[0], '2027-01-04');
    assert.equal(got.at(-1), '2028-01-03');
    // One day earlier and the last week drops out.
    const shorter = repeat('2027-01-04', { interval: 1, unit: 'week', endMode: 'until', until: '2028-01-02' });
    assert.equal(expandCalendarItemDates(shorter).length, 52);
  });

  it('ends a repetition without end after 400 steps, daily and weekly', () => {
    for (const unit of ['day', 'week']) {
      const forever = repeat('2026-01-01', { interval: 1, unit, endMode: 'forever', count: 400, until: '' });
      const got = expandCalendarItemDates(forever);
      assert.equal(got.length, 400, unit);
      assert.equal(got.at(-1).startDate, isoAdd('2026-01-01', 399, unit));
      // A window far past the 400th step sees nothing.
      assert.deepEqual(expandCalendarItemDates(forever, '2099-01-01', '2099-12-31'), []);
    }
  });

  it('gives one occurrence per distinct date of a multiple item, in date order, each as long as the first', () => {
    const item = {
      startDate: '2027-05-10',
      endDate: '2027-05-11',
      scheduleMode: 'multiple',
      multiDates: ['2027-06-01', '', '2027-04-02', '2027-06-01', '2027-05-10'],
    };
    assert.deepEqual(expandCalendarItemDates(item), [
      { startDate: '2027-04-02', endDate: '2027-04-03' },
      { startDate: '2027-05-10', endDate: '2027-05-11' },
      { startDate: '2027-06-01', endDate: '2027-06-02' },
    ]);
    assert.deepEqual(starts(expandCalendarItemDates(item, '2027-05-11', '2027-05-31')), ['2027-05-10']);
  });

  it('keeps occurrences that overlap the window by their last day', () => {
    const item = { startDate: '2027-02-26', endDate: '2027-03-02' };
    assert.deepEqual(expandCalendarItemDates(item, '2027-03-01', '2027-03-31'), [{ startDate: '2027-02-26', endDate: '2027-03-02' }]);
    assert.deepEqual(expandCalendarItemDates(item, '2027-03-03', '2027-03-31'), []);
  });

  it('applies the documented fallbacks to bad input without throwing', () => {
    const cases = [
      [{}, []],
      [{ startDate: '' }, []],
      [{ startDate: '2027-03-10', endDate: '2027-03-01' }, [{ startDate: '2027-03-10', endDate: '2027-03-10' }]],
      [{ startDate: '2027-03-10', scheduleMode: 'bizarre' }, [{ startDate: '2027-03-10', endDate: '2027-03-10' }]],
      // Unknown unit → week; missing interval and count → 1 and 24.
      [repeat('2027-03-01', { unit: 'lune' }), null],
      // No year: isoAdd changes nothing, so the repetition ends after its first occurrence
      // (seen only by a window that "mars" falls into as a string).
      [repeat('mars', { unit: 'day', count: 10 }), [{ startDate: 'mars', endDate: 'mars' }], ['a', 'z']],
      [{ startDate: '2027-03-10', scheduleMode: 'multiple', multiDates: 'pas une liste' }, [{ startDate: '2027-03-10', endDate: '2027-03-10' }]],
      [{ startDate: '2027-03-10', scheduleMode: 'repeat', repeat: null }, null],
    ];
    for (const [item, want, window = []] of cases) {
      const got = expandCalendarItemDates(item, ...window);
      if (want) assert.deepEqual(got, want, JSON.stringify(item));
      else {
        assert.equal(got.length, 24, JSON.stringify(item));
        assert.equal(isoDayDiff(got[0].startDate, got[1].startDate), 7);
      }
    }
  });

  it('matches the step-by-step walk for every unit, interval, ending and window', () => {
    const windows = [
      ['1900-01-01', '2100-12-31'],
      ['2027-03-01', '2027-03-31'],
      ['2026-12-28', '2027-02-07'],
      ['2030-01-01', '2030-12-31'],
      ['2020-01-01', '2020-12-31'],
    ];
    const startsAt = ['2027-01-31', '2028-02-29', '2027-03-15'];
    let compared = 0;
    for (const startDate of startsAt) {
      for (const unit of ['day', 'week', 'month', 'year']) {
        for (const interval of [1, 2, 5, 365]) {
          for (const end of [{ endMode: 'count', count: 7 }, { endMode: 'forever', count: 400 }, { endMode: 'until', until: '2029-06-30' }, {}]) {
            for (const endDate of ['', isoAdd(startDate, 3, 'day')]) {
              const item = repeat(startDate, { interval, unit, ...end }, { endDate });
              for (const [first, last] of windows) {
                assert.deepEqual(expandCalendarItemDates(item, first, last), referenceRepeat(item, first, last), JSON.stringify([item, first, last]));
                compared += 1;
              }
            }
          }
        }
      }
    }
    assert.equal(compared, 3 * 4 * 4 * 4 * 2 * 5);
  });
});

describe('calendarScheduleLabel', () => {
  it('describes each mode', () => {
    const cases = [
      [{ startDate: '2027-03-01' }, ''],
      [{ startDate: '2027-03-01', scheduleMode: 'multiple', multiDates: ['2027-03-01', '2027-03-08', '', '2027-03-08'] }, '2 dates'],
      [repeat('2027-03-01', { interval: 1, unit: 'week', endMode: 'count', count: 16 }), 'Chaque semaine · 16 fois'],
      [repeat('2027-03-01', { interval: 2, unit: 'week', endMode: 'until', until: '2027-12-31' }), "Tous les 2 semaines · jusqu'au 31 décembre 2027"],
      [repeat('2027-03-01', { interval: 1, unit: 'day', endMode: 'forever', count: 400 }), 'Chaque jour · sans fin'],
      [repeat('2027-03-01', { interval: 3, unit: 'month', until: '2028-01-01' }), "Tous les 3 mois · jusqu'au 1 janvier 2028"],
      [repeat('2027-03-01', { interval: 1, unit: 'year', count: 10 }), 'Chaque année · 10 fois'],
      [repeat('2027-03-01', { interval: 0 }), 'Chaque semaine · 24 fois'],
      [repeat('2027-03-01', { interval: 1, unit: 'lune', count: 3 }), 'Répétition · 3 fois'],
      [repeat('2027-03-01', { interval: 4, unit: 'lune', count: 3 }), 'Tous les 4 lune · 3 fois'],
      [repeat('2027-03-01', { endMode: 'until', until: 'Pâques' }), "Chaque semaine · jusqu'au Pâques"],
    ];
    for (const [item, want] of cases) assert.equal(calendarScheduleLabel(item), want, JSON.stringify(item));
  });
});
