// Easter and the dates that come back every year.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  CAL28_FIRST_MESSAGE_ANNIVERSARY_TITLE,
  CAL28_FIRST_MESSAGE_TITLE,
  cal28Annual,
  cal28Easter,
  cal28Key,
} from '../../web/js/lib/calendar/model.js';

const DATES = {
  firstMessage: '2023-02-11',
  coupleAnniversary: { month: 4, day: 22 },
  tavrinBirthday: { month: 2, day: 29 },
  quendaBirthday: { month: 1, day: 17 },
};

describe('cal28Easter', () => {
  it('gives the Gregorian Easter Sunday', () => {
    const cases = [
      [2026, '2026-04-05'],
      [2027, '2027-03-28'],
      [2038, '2038-04-25'],
      [1818, '1818-03-22'], // earliest possible
      [1943, '1943-04-25'], // latest possible
    ];
    for (const [year, want] of cases) assert.equal(cal28Key(cal28Easter(year)), want, String(year));
  });
});

describe('cal28Annual', () => {
  const byTitle = (year) => Object.fromEntries(cal28Annual(year, DATES).map((ev) => [ev.title, ev]));

  it('places the Easter-relative days of 2027 with keys carrying date and offset', () => {
    const y = byTitle(2027);
    const cases = [
      ['Vendredi saint · Alsace-Moselle', '2027-03-26', 'localholiday-2027-03-26--2'],
      ['Pâques', '2027-03-28', 'event-2027-03-28-0'],
      ['Lundi de Pâques', '2027-03-29', 'holiday-2027-03-29-1'],
      ['Ascension', '2027-05-06', 'holiday-2027-05-06-39'],
      ['Lundi de Pentecôte', '2027-05-17', 'holiday-2027-05-17-50'],
    ];
    for (const [title, day, key] of cases) {
      assert.equal(cal28Key(y[title].start), day, title);
      assert.equal(y[title].builtinKey, key, title);
      assert.equal(y[title].id, key);
      assert.equal(y[title].group, 'holiday');
    }
    assert.equal(y['Vendredi saint · Alsace-Moselle'].note, 'Jour férié local selon la commune.');
  });

  it('lists the fixed dates in order, with unpadded keys, groups and notes', () => {
    const events = cal28Annual(2027, DATES);
    assert.deepEqual(
      events.slice(0, 5).map((ev) => [ev.builtinKey, ev.type, ev.group]),
      [
        ['milestone-2027-2-11', 'milestone', 'important'],
        ['milestone-2027-4-22', 'milestone', 'important'],
        ['birthday-2027-2-29', 'birthday', 'important'],
        ['birthday-2027-1-17', 'birthday', 'important'],
        ['holiday-2027-1-1', 'holiday', 'holiday'],
      ],
    );
    assert.equal(events.length, 4 + 13 + 5);
    const y = byTitle(2027);
    assert.equal(y['Fête du Travail'].builtinKey, 'holiday-2027-5-1');
    assert.equal(y['2e jour de Noël · Alsace-Moselle'].note, 'Férié local en Moselle, Bas-Rhin et Haut-Rhin.');
    assert.equal(y['Noël'].note, '');
    for (const ev of events) {
      assert.equal(ev.allDay, true);
      assert.equal(ev.start, ev.end);
    }
  });

  it('announces the first message in its year and its anniversary after; 29 February rolls over', () => {
    assert.equal(cal28Annual(2023, DATES)[0].title, CAL28_FIRST_MESSAGE_TITLE);
    assert.equal(cal28Annual(2027, DATES)[0].title, CAL28_FIRST_MESSAGE_ANNIVERSARY_TITLE);
    assert.equal(cal28Key(byTitle(2027)['Anniversaire de Tavrin'].start), '2027-03-01');
    assert.equal(cal28Key(byTitle(2028)['Anniversaire de Tavrin'].start), '2028-02-29');
  });
});
