// Calendar time, ISO strings and French formatting.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  CAL28_DAY,
  cal28At,
  cal28Date,
  cal28DateTimeLabel,
  cal28Fmt,
  cal28Key,
  cal28Lower,
  cal28Monday,
  cal28MonthEnd,
  cal28ParseDate,
  cal28ParseDateTime,
  cal28Range,
  cal28Time,
  cal28Today,
  isoAdd,
  isoDayDiff,
} from '../../web/js/lib/calendar/model.js';

const D = (iso) => cal28ParseDate(iso);
const T = (text) => cal28ParseDateTime(text);

describe('calendar time', () => {
  it('keeps wall-clock dates as UTC instants with 24-hour days', () => {
    assert.equal(cal28Date(2027, 2, 7), Date.UTC(2027, 2, 7));
    // Day 0 is the last day of the previous month; month 12 rolls into the next year.
    assert.equal(cal28Key(cal28Date(2027, 2, 0)), '2027-02-28');
    assert.equal(cal28Key(cal28Date(2027, 12, 1)), '2028-01-01');
    // The day of the European clock change is still 1,440 minutes long.
    assert.equal(D('2027-03-29') - D('2027-03-28'), CAL28_DAY);
    assert.equal(cal28At(D('2027-03-28'), '08:15'), Date.UTC(2027, 2, 28, 8, 15));
  });

  it('parses dates from their first ten characters and date-times with missing parts as zero', () => {
    assert.equal(D('2027-03-07T22:10:00'), Date.UTC(2027, 2, 7));
    assert.equal(T('2026-09-04T19:30:00'), Date.UTC(2026, 8, 4, 19, 30));
    assert.equal(T('2026-09-04T19:30'), Date.UTC(2026, 8, 4, 19, 30));
    assert.equal(T('2026-09-04'), Date.UTC(2026, 8, 4));
    assert.ok(Number.isNaN(D('mars')));
    assert.ok(Number.isNaN(D('')));
  });

  it('finds Mondays, month ends and the local today', () => {
    assert.equal(cal28Key(cal28Monday(D('2027-01-03'))), '2026-12-28'); // a Sunday
    assert.equal(cal28Key(cal28Monday(D('2026-12-28'))), '2026-12-28');
    assert.equal(cal28Key(cal28MonthEnd(D('2028-02-10'))), '2028-02-29');
    assert.equal(cal28Key(cal28Today(new Date(2027, 2, 3, 23, 59))), '2027-03-03');
  });

  it('formats dates, times and ranges in French', () => {
    assert.equal(cal28Fmt(D('2027-03-07')), '7 mars');
    assert.equal(cal28Fmt(D('2027-03-07'), true), '7 mars 2027');
    assert.equal(cal28Time(T('2027-03-07T08:05')), '08:05');
    assert.equal(cal28DateTimeLabel(T('2027-03-07T19:30'), true), '7 mars 2027 · 19:30');
    const cases = [
      ['2027-03-05', '2027-03-05', '5 mars'],
      ['2027-03-03', '2027-03-05', '3–5 mars'],
      ['2027-03-30', '2027-04-02', '30 mars → 2 avril'],
      ['2026-03-03', '2027-03-05', '3 mars → 5 mars'],
    ];
    for (const [a, b, want] of cases) assert.equal(cal28Range(D(a), D(b)), want, `${a} ${b}`);
    assert.equal(cal28Lower('NOËL À ÉPINAL'), 'noël à épinal');
  });
});

describe('isoAdd and isoDayDiff', () => {
  it('adds days, weeks, months and years, clamping months and years', () => {
    const cases = [
      ['2027-01-31', 1, 'day', '2027-02-01'],
      ['2027-12-28', 1, 'week', '2028-01-04'],
      ['2027-03-01', -1, 'day', '2027-02-28'],
      ['2027-01-31', 1, 'month', '2027-02-28'],
      ['2028-01-31', 1, 'month', '2028-02-29'],
      ['2027-11-30', 3, 'month', '2028-02-29'],
      ['2027-03-31', -1, 'month', '2027-02-28'],
      ['2027-01-15', -13, 'month', '2025-12-15'],
      ['2028-02-29', 1, 'year', '2029-02-28'],
      ['2028-02-29', 4, 'year', '2032-02-29'],
      ['2027-05-10', 2, undefined, '2027-05-12'],
    ];
    for (const [iso, n, unit, want] of cases) assert.equal(isoAdd(iso, n, unit), want, `${iso} ${n} ${unit}`);
  });

  it('returns strings without a year and unknown units unchanged', () => {
    assert.equal(isoAdd('', 1, 'day'), '');
    assert.equal(isoAdd('-03-07', 1, 'day'), '-03-07');
    assert.equal(isoAdd('2027-03-07', 1, 'fortnight'), '2027-03-07');
    assert.equal(isoAdd('2027-xx-07', 1, 'month'), '2027-xx-07');
  });

  it('counts whole days, 0 without a year', () => {
    assert.equal(isoDayDiff('2027-03-28', '2027-04-02'), 5);
    assert.equal(isoDayDiff('2027-04-02', '2027-03-28'), -5);
    assert.equal(isoDayDiff('2027-12-31', '2028-01-01'), 1);
    assert.equal(isoDayDiff('', '2028-01-01'), 0);
  });
});
