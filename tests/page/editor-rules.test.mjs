// The editor's pure rules: picker grids and clock steps, the repeat summary, the calendar item
// built at save with its validation, and the items of the other kinds.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { monthCursor, monthGrid, readTime, stepMinute } from '../../web/js/lib/pickers/picker-rules.js';
import { repeatSummary } from '../../web/js/lib/editor/repeat-summary.js';
import { buildCalendarFields, calendarInitial } from '../../web/js/lib/editor/calendar-item.js';
import { buildItem } from '../../web/js/lib/editor/build-item.js';

describe('date picker grid', () => {
  it('has 42 days from the Monday on or before the first', () => {
    const june = monthGrid(monthCursor('2026-06-17')); // 1 June 2026 is a Monday
    assert.equal(june.length, 42);
    assert.deepEqual(june[0], { iso: '2026-06-01', day: 1, outside: false });
    assert.deepEqual(june[41], { iso: '2026-07-12', day: 12, outside: true });
    const march = monthGrid(monthCursor('2026-03-01')); // a Sunday
    assert.equal(march[0].iso, '2026-02-23');
    assert.equal(march[6].iso, '2026-03-01');
    assert.equal(march.filter((d) => !d.outside).length, 31);
  });
  it('reads only real dates', () => {
    assert.equal(monthCursor(''), null);
    assert.equal(monthCursor('2026-13-01'), null);
    assert.equal(monthCursor('hier'), null);
  });
});

describe('time picker', () => {
  it('wraps one minute around midnight', () => {
    assert.deepEqual(stepMinute(23, 59, 1), { hour: 0, minute: 0 });
    assert.deepEqual(stepMinute(0, 0, -1), { hour: 23, minute: 59 });
    assert.deepEqual(stepMinute(9, 59, 1), { hour: 10, minute: 0 });
  });
  it('opens on noon when empty and on 12 or 0 for unreadable parts', () => {
    assert.deepEqual(readTime(''), { hour: 12, minute: 0 });
    assert.deepEqual(readTime('7:05'), { hour: 7, minute: 5 });
    assert.deepEqual(readTime('xx:yy'), { hour: 12, minute: 0 });
  });
});

describe('repeat summary', () => {
  const base = { interval: '1', unit: 'week', endMode: 'count', count: '16', until: '', start: '2026-05-04', today: '2026-01-01' };
  const cases = [
    ['weekly', {}, 'Chaque semaine · 16 occurrences', '4 mai 2026 · 11 mai 2026 · 18 mai 2026'],
    ['two-weekly', { interval: '2', count: '12' }, 'Tous les 2 semaines · 12 occurrences', '4 mai 2026 · 18 mai 2026 · 1 juin 2026'],
    ['one occurrence', { unit: 'day', count: '1' }, 'Chaque jour · 1 occurrence', '4 mai 2026 · 5 mai 2026 · 6 mai 2026'],
    [
      'monthly from the 31st',
      { unit: 'month', start: '2026-01-31', endMode: 'forever' },
      'Chaque mois · sans date de fin',
      '31 janvier 2026 · 28 février 2026 · 28 mars 2026',
    ],
    [
      'until a date',
      { interval: '3', unit: 'year', endMode: 'until', until: '2040-01-01' },
      "Tous les 3 ans · jusqu'au 1 janvier 2040",
      '4 mai 2026 · 4 mai 2029 · 4 mai 2032',
    ],
    [
      'until without date, empty start',
      { interval: '', endMode: 'until', start: '' },
      'Chaque semaine · choisir une date de fin',
      '1 janvier 2026 · 8 janvier 2026 · 15 janvier 2026',
    ],
  ];
  for (const [name, change, line, dates] of cases) {
    it(name, () => {
      const s = repeatSummary({ ...base, ...change });
      assert.equal(s.line, line);
      assert.equal(s.preview, `Premières dates : ${dates}`);
    });
  }
});

describe('calendar item at save', () => {
  const form = (extra) => ({ title: '', startDate: '2026-05-04', endDate: '', kind: 'important', scheduleMode: 'single', ...extra });
  it('refuses a missing start, an end before start and a bad repeat end', () => {
    const cases = [
      [{ startDate: ' ' }, 'Choisis au moins une première date.'],
      [{ endDate: '2026-05-03' }, 'La date de fin ne peut pas être avant la date de début.'],
      [{ scheduleMode: 'repeat', repeatEndMode: 'until', repeatUntil: '' }, 'Choisis la date de fin de la répétition.'],
      [{ scheduleMode: 'repeat', repeatEndMode: 'until', repeatUntil: '2026-05-01' }, 'La fin de répétition doit être après la première date.'],
    ];
    for (const [extra, message] of cases) assert.throws(() => buildCalendarFields(form(extra)), { message });
  });
  it('stores a reunion all-day with 18:00/20:00 whatever the disabled fields held', () => {
    const item = buildCalendarFields(form({ kind: 'reunion', direction: 'quenda_to_tavrin' }));
    assert.deepEqual(
      [item.title, item.allDay, item.startTime, item.endTime, item.group, item.reunion, item.direction, item.endDate],
      ['Ensemble', true, '18:00', '20:00', 'couple', true, 'quenda_to_tavrin', '2026-05-04'],
    );
  });
  it('applies the kind defaults, clamps the rule and keeps extra dates once, sorted', () => {
    const custody = buildCalendarFields(form({ kind: 'custody' }));
    assert.deepEqual(
      [custody.title, custody.startTime, custody.endTime, custody.group, custody.direction],
      ['Tavrin garde Solvane', '19:30', '19:30', 'custody', ''],
    );
    const multi = buildCalendarFields(form({ scheduleMode: 'multiple', multiDates: '2026-06-02, 2026-05-20,,2026-06-02', repeatInterval: '4' }));
    assert.deepEqual(multi.multiDates, ['2026-05-20', '2026-06-02']);
    assert.equal(multi.repeat, null);
    const repeat = buildCalendarFields(
      form({ scheduleMode: 'repeat', repeatInterval: '999', repeatUnit: 'fortnight', repeatEndMode: 'forever', kind: 'odd' }),
    );
    assert.deepEqual(repeat.repeat, { interval: 365, unit: 'week', endMode: 'forever', count: 400, until: '' });
    assert.deepEqual([repeat.kind, repeat.group, repeat.title], ['odd', 'important', 'Notre date']);
    const untilMode = buildCalendarFields(form({ scheduleMode: 'repeat', repeatEndMode: 'until', repeatUntil: '2026-09-01' }));
    assert.deepEqual(untilMode.repeat, { interval: 1, unit: 'week', endMode: 'until', count: 24, until: '2026-09-01' });
  });
  it('starts the form from the item or from the kind', () => {
    assert.deepEqual(
      (({ kind, mode, allDay, startTime, endTime, startDate, endDate, count }) => ({
        kind,
        mode,
        allDay,
        startTime,
        endTime,
        startDate,
        endDate,
        count,
      }))(calendarInitial(null, '2026-02-02')),
      {
        kind: 'important',
        mode: 'single',
        allDay: true,
        startTime: '18:00',
        endTime: '20:00',
        startDate: '2026-02-02',
        endDate: '2026-02-02',
        count: 24,
      },
    );
    const work = calendarInitial({ group: 'work', allDay: false, multiDates: ['', '2026-01-03'], startDate: '2026-01-01' }, '2026-02-02');
    assert.deepEqual(
      [work.kind, work.mode, work.title, work.startTime, work.endTime, work.allDay, work.endDate],
      ['work', 'multiple', 'Travail Quenda', '06:30', '15:00', false, '2026-01-01'],
    );
    assert.equal(calendarInitial({ repeat: { until: '2027-01-01' } }, '2026-02-02').endMode, 'until');
    assert.equal(calendarInitial({ reunion: true, allDay: false }, '2026-02-02').allDay, true);
  });
  it('brings stored repeat values back into the form limits, so the form can always be saved', () => {
    const cases = [
      [{ interval: 0, count: 0 }, 1, 1],
      [{ interval: 999, count: 5000 }, 365, 400],
      [{ interval: '2.7', count: -3 }, 2, 1],
      [{ interval: 'souvent', count: null }, 1, 24],
      [{ interval: 3, count: 12 }, 3, 12],
    ];
    for (const [repeat, interval, count] of cases) {
      const c = calendarInitial({ repeat: { unit: 'week', endMode: 'count', ...repeat } }, '2026-02-02');
      assert.deepEqual([c.interval, c.count], [interval, count], JSON.stringify(repeat));
    }
  });
});

describe('items of the other kinds', () => {
  const ctx = { now: 1000, profile: 'quenda', newId: () => 'new-id' };
  it('fill defaults and drop unsafe links and pictures', () => {
    const idea = buildItem('idea', { icon: ' ', title: 'Pique-nique', text: '', rhythm: '' }, null, ctx);
    assert.deepEqual(idea, {
      id: 'new-id',
      createdAt: 1000,
      updatedAt: 1000,
      createdBy: 'quenda',
      updatedBy: 'quenda',
      builtIn: false,
      icon: '✦',
      title: 'Pique-nique',
      text: '',
      rhythm: 'Quand on en a envie',
      tone: 'custom',
    });
    const gift = buildItem(
      'gift',
      { title: 'Bague', category: '', link1Label: 'Voir', link1Url: 'javascript:alert(1)', link2Label: 'Shop', link2Url: ' https://shop.example/x ' },
      null,
      ctx,
    );
    assert.equal(gift.category, 'Envie');
    assert.deepEqual(gift.links, [{ label: 'Shop', url: 'https://shop.example/x' }]);
    const book = buildItem(
      'book',
      { title: 'T', bookLink1Url: 'mailto:a@b', bookLink2Url: '/relative' },
      { id: 'b1', image: 'javascript:x', builtIn: true },
      ctx,
    );
    assert.deepEqual([book.links, book.image, book.builtIn], [[], '', true]);
  });
  it('keep what an edit must keep and rebuild the rest', () => {
    const story = {
      id: 's1',
      builtIn: true,
      createdAt: 5,
      createdBy: 'tavrin',
      isoDate: '2023-01-01',
      image: 'assets/images/painting-hero.webp',
      backdrop: 'assets/images/painting-gifts.webp',
      photoIds: ['p1'],
    };
    const saved = buildItem('story', { date: '1 mai', title: '', theme: 'journey', text: 'x' }, story, ctx);
    assert.deepEqual(
      [
        saved.id,
        saved.createdAt,
        saved.createdBy,
        saved.updatedBy,
        saved.builtIn,
        saved.title,
        saved.eyebrow,
        saved.image,
        saved.backdrop,
        saved.photoIds,
        'isoDate' in saved,
      ],
      [
        's1',
        5,
        'tavrin',
        'quenda',
        true,
        'Un souvenir',
        'NOTRE HISTOIRE',
        'assets/images/painting-hero.webp',
        'assets/images/painting-gifts.webp',
        ['p1'],
        false,
      ],
    );
    const fresh = buildItem('story', { theme: 'nature' }, null, { ...ctx, photos: Array.from({ length: 10 }, (_, i) => `p${i}`) });
    assert.deepEqual(
      [fresh.image, fresh.backdrop, fresh.photoIds.length],
      ['assets/images/painting-hero.webp', 'assets/images/painting-hero.webp', 8],
    );
    const word = buildItem(
      'word',
      { speaker: 'Quenda', date: '2026-05-01', time: '', category: '', text: 'Bonne nuit' },
      { id: 'w', builtIn: true, x: 12, y: 30 },
      ctx,
    );
    assert.deepEqual([word.x, word.y, word.date, word.isoDate, word.category], [12, 30, '1 mai 2026', '2026-05-01', 'NOTRE MOT']);
    const text = buildItem('bookText', { speaker: 'Tavrin', date: '2026-05-02', title: 'T', text: 'a' }, { id: 't', type: 'Lettre ✉️' }, ctx);
    assert.equal(text.type, 'Lettre ✉️');
    assert.equal(buildItem('bookText', { date: '' }, null, ctx).type, 'Ajout personnel');
  });
});
