// Solvane's custody: the active test and the spans of a window.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { cal28CustodyActiveAt, cal28CustodyRanges, cal28ParseDate, cal28ParseDateTime } from '../../web/js/lib/calendar/model.js';

// Fridays at 19:30: one week in two outside summer, two weeks in four in July and August.
const RULE = {
  normalAnchor: '2026-09-04T19:30:00',
  normalDurationDays: 7,
  normalCycleDays: 14,
  summerAnchor: '2027-07-02T19:30:00',
  summerDurationDays: 14,
  summerCycleDays: 28,
  summerMonths: [6, 7],
};
const D = cal28ParseDate;
const T = cal28ParseDateTime;
const iso = (t) => new Date(t).toISOString().slice(0, 16);
const spans = (first, last) => cal28CustodyRanges(D(first), D(last), RULE).map((ev) => [iso(ev.startAt), iso(ev.endAt)]);

describe('cal28CustodyActiveAt', () => {
  it('switches on Friday at 19:30, forwards and backwards from the anchor', () => {
    const cases = [
      ['2027-03-05T19:29', false],
      ['2027-03-05T19:30', true],
      ['2027-03-12T19:29', true],
      ['2027-03-12T19:30', false],
      ['2026-05-15T20:00', true], // before the anchor, the same pattern
      ['2026-05-22T20:00', false],
      ['2027-07-01T12:00', false], // summer regime from 1 July
      ['2027-07-15T12:00', true],
    ];
    for (const [at, want] of cases) assert.equal(cal28CustodyActiveAt(T(at), RULE), want, at);
  });
});

describe('cal28CustodyRanges', () => {
  it('opens and closes a span at the Friday 19:30 inside a window', () => {
    assert.deepEqual(spans('2027-03-01', '2027-03-14'), [['2027-03-05T19:30', '2027-03-12T19:30']]);
    const [ev] = cal28CustodyRanges(D('2027-03-01'), D('2027-03-14'), RULE);
    assert.equal(ev.id, `custody-${T('2027-03-05T19:30')}`);
    assert.equal(ev.builtinKey, 'custody-rule');
    assert.equal(ev.title, 'Tavrin garde Solvane');
    assert.equal(ev.allDay, false);
  });

  it('gives a span its own start and end through every window that sees it', () => {
    const own = [['2027-03-05T19:30', '2027-03-12T19:30']];
    // A week starting inside it, a day in its middle, its first Friday alone, the month grid of
    // March: six weeks from 22 February.
    for (const [first, last] of [
      ['2027-03-10', '2027-03-14'],
      ['2027-03-08', '2027-03-08'],
      ['2027-03-05', '2027-03-05'],
      ['2027-02-22', '2027-04-04'],
    ]) {
      const seen = spans(first, last).filter(([a, b]) => a < '2027-03-12T19:30' && b > '2027-03-05T19:30');
      assert.deepEqual(seen, own, `${first}…${last}`);
    }
    // Spans that only touch the margins are not returned.
    assert.deepEqual(spans('2027-03-13', '2027-03-18'), []);
  });

  it('ends or starts spans at midnight at the summer switch', () => {
    assert.deepEqual(spans('2027-06-21', '2027-07-18'), [
      ['2027-06-25T19:30', '2027-07-01T00:00'],
      ['2027-07-02T19:30', '2027-07-16T19:30'],
    ]);
    assert.deepEqual(spans('2027-08-23', '2027-09-12'), [
      ['2027-08-27T19:30', '2027-09-01T00:00'],
      ['2027-09-03T19:30', '2027-09-10T19:30'],
    ]);
  });

  it('yields nothing for a rule whose cycle is not a positive number', () => {
    assert.deepEqual(cal28CustodyRanges(D('2027-03-01'), D('2027-03-31'), { ...RULE, normalCycleDays: 0 }), []);
    assert.deepEqual(cal28CustodyRanges(D('2027-03-01'), D('2027-03-31'), undefined), []);
  });
});
