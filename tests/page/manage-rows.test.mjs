// The manage list without a page: row lines per kind, built-in calendar rows, order, counts,
// missing defaults, restore, and the list markup.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { buildContent } from '../../web/js/lib/data/content.js';
import { emptyRecord } from '../../web/js/lib/store/record.js';
import { defaultIdeas } from '../../web/js/lib/store/defaults.js';
import { calendarBuiltinManageRows, filterRows, manageCounts, manageRows, normaliseSearch } from '../../web/js/lib/manage/rows.js';
import { manageMissingDefaults, mergeMissingDefaults, restoreDefaultsInRecord } from '../../web/js/lib/manage/restore.js';
import { emptyMarkup, groupsMarkup } from '../../web/js/lib/manage/render.js';
import { footerCountText, restoreStatusText } from '../../web/js/lib/manage/texts.js';

const data = buildContent({ buildDate: '2026-03-10', access: {} });
const YEAR = 2026;
const fresh = () => emptyRecord(data, 'device-A');
const bare = () => ({ ...emptyRecord({}, 'device-A') });

describe('row lines', () => {
  const cases = [
    ['story', { date: '3 mars', eyebrow: 'LE QUAI', title: 'Le quai' }, 'Souvenir', 'Le quai', '3 mars · LE QUAI'],
    ['story', { date: '' }, 'Souvenir', 'Souvenir', ''],
    ['word', { category: '', text: 'x'.repeat(70), speaker: 'Quenda', date: '1 mai' }, 'Mot', 'x'.repeat(58), 'Quenda · 1 mai'],
    ['word', { speaker: 'Tavrin' }, 'Mot', 'Mot', 'Tavrin'],
    ['bookText', { title: '', speaker: 'Quenda', date: '2 juin' }, 'Texte', 'Texte', 'Quenda · 2 juin'],
    [
      'calendar',
      { title: 'Gare', kind: 'reunion', startDate: '2026-05-01', endDate: '2026-05-03' },
      'Date',
      'Gare',
      'Retrouvaille · 1 mai 2026 → 3 mai 2026',
    ],
    [
      'calendar',
      { title: '', reunion: true, kind: 'couple', startDate: '2026-05-01', endDate: '2026-05-01' },
      'Date',
      'Date',
      'Retrouvaille · 1 mai 2026',
    ],
    [
      'calendar',
      { title: 'Piscine', kind: 'custody', startDate: '2026-05-01', endDate: '2026-05-01', scheduleMode: 'multiple', multiDates: ['2026-05-08'] },
      'Date',
      'Piscine',
      '1 mai 2026 · 2 dates',
    ],
    ['book', { title: '', author: '' }, 'Livre', 'Livre', 'Auteur non renseigné'],
    ['gift', { title: 'Écharpe', category: '' }, 'Envie', 'Écharpe', 'Cadeau'],
    ['idea', { title: 'Pique-nique', rhythm: '' }, 'Idée', 'Pique-nique', 'À deux'],
  ];
  for (const [kind, fields, label, title, meta] of cases) {
    it(`${kind}: "${title}" / "${meta}"`, () => {
      const record = bare();
      const key = {
        story: 'storyItems',
        word: 'wordSets',
        bookText: 'bookTextSets',
        calendar: 'calendar',
        book: 'bookSets',
        gift: 'giftSets',
        idea: 'ideas',
      }[kind];
      record[key] = [{ id: 'x', ...fields }];
      const rows = manageRows(record, {}, YEAR).filter((r) => !r.builtinCalendar);
      assert.equal(rows.length, 1);
      assert.deepEqual([rows[0].label, rows[0].title, rows[0].meta, rows[0].source], [label, title, meta, 'Personnel']);
      assert.equal(rows[0].search, `${label} ${title} ${meta} Personnel`.toLocaleLowerCase('fr'));
    });
  }
});

describe('built-in calendar rows', () => {
  it('lists visits, shifts, zones B then C, custody and two years of annual entries', () => {
    const rows = calendarBuiltinManageRows(fresh(), data, YEAR);
    const visit = data.visits[0];
    const first = rows[0];
    assert.equal(first.item.builtinKey, `visit-${visit.start}-${visit.end}`);
    assert.deepEqual(first.item, { id: first.item.builtinKey, builtinCalendar: true, builtinKey: first.item.builtinKey, builtIn: true });
    assert.equal(first.label, 'Retrouvaille');
    assert.match(first.meta, / → .* · (Tavrin → Quenda|Quenda → Tavrin)$/);
    const labels = [...new Set(rows.map((r) => r.label))];
    assert.deepEqual(labels, ['Retrouvaille', 'Travail', 'Vacances B', 'Vacances C', 'Solvane', 'Repère', 'Fête']);
    const shift = rows.find((r) => r.label === 'Travail');
    const w = data.workSchedule[0];
    assert.equal(shift.search, `calendrier travail quenda ${w.date} ${w.start} ${w.end}`);
    const noel = rows.filter((r) => r.title === 'Noël' && r.label === 'Fête');
    assert.deepEqual(
      noel.map((r) => [r.item.builtinKey, r.meta, r.search]),
      [
        ['holiday-2026-12-25', '25 décembre 2026', 'calendrier noël 2026'],
        ['holiday-2027-12-25', '25 décembre 2027', 'calendrier noël 2027'],
      ],
    );
    assert.ok(rows.every((r) => r.source === 'Origine' && r.time === 0 && r.kind === 'calendar'));
    assert.equal(rows.filter((r) => r.label.startsWith('Vacances')).length, data.school.zoneB.length + data.school.zoneC.length);
  });

  it('skips hidden keys, so hiding one year of an annual entry keeps the next', () => {
    const record = fresh();
    record.hiddenCalendarBuiltIns = ['holiday-2026-12-25', 'custody-rule', `work-${data.workSchedule[0].date}`];
    const rows = calendarBuiltinManageRows(record, data, YEAR);
    assert.deepEqual(
      rows.filter((r) => r.title === 'Noël' && r.label === 'Fête').map((r) => r.item.builtinKey),
      ['holiday-2027-12-25'],
    );
    assert.ok(!rows.some((r) => r.label === 'Solvane'));
    assert.equal(rows.filter((r) => r.label === 'Travail').length, data.workSchedule.length - 1);
  });
});

describe('order, filter and counts', () => {
  it('sorts newest first, then by title in French order', () => {
    const record = bare();
    record.ideas = [
      { id: 'a', title: 'Zèbre' },
      { id: 'b', title: 'école', updatedAt: 5 },
      { id: 'c', title: 'Été', createdAt: 9 },
      { id: 'd', title: 'Abricot' },
      { id: 'e', title: 'étoile' },
    ];
    const own = manageRows(record, {}, YEAR).filter((r) => !r.builtinCalendar);
    assert.deepEqual(
      own.map((r) => r.item.id),
      ['c', 'b', 'd', 'e', 'a'],
    );
  });

  it('filters by kind and by lower-cased search, and counts the calendar with its built-ins', () => {
    const record = fresh();
    record.calendar.push({ id: 'mine', title: 'Concert', startDate: '2026-06-01', endDate: '2026-06-01', updatedAt: 3 });
    const rows = manageRows(record, data, YEAR);
    const builtin = rows.filter((r) => r.builtinCalendar).length;
    const counts = manageCounts(record, builtin);
    assert.deepEqual(counts, { story: 6, word: 14, bookText: 12, calendar: builtin + 1, book: 3, gift: 4, idea: 6 });
    assert.equal(rows[0].item.id, 'mine');
    assert.equal(normaliseSearch('  NOËL '), 'noël');
    const noel = filterRows(rows, 'all', 'noël');
    assert.ok(noel.length >= 2 && noel.every((r) => r.search.includes('noël')));
    assert.deepEqual(
      filterRows(rows, 'idea', '').map((r) => r.kind),
      Array(6).fill('idea'),
    );
    assert.deepEqual(filterRows(rows, 'book', 'noël'), []);
  });
});

describe('restore', () => {
  it('counts what is missing, hidden keys included', () => {
    const record = fresh();
    record.ideas = record.ideas.filter((i) => i.id !== 'idea-default-2');
    record.storyItems = [];
    record.hiddenCalendarBuiltIns = ['custody-rule', 'holiday-2026-12-25'];
    assert.deepEqual(manageMissingDefaults(record, data), { story: 6, word: 0, bookText: 0, book: 0, gift: 0, idea: 1, calendar: 2, all: 9 });
    assert.deepEqual(manageMissingDefaults(fresh(), data).all, 0);
  });

  it('brings back a deleted built-in idea at the end, in its built-in form, and clears its tombstone', () => {
    const record = fresh();
    record.ideas = record.ideas.filter((i) => i.id !== 'idea-default-2');
    record.ideas[0] = { ...record.ideas[0], title: 'édité', updatedAt: 9 };
    record.ideas.push({ id: 'mine', title: 'à nous' });
    record.deletedItems = [
      { kind: 'idea', id: 'idea-default-2', deletedAt: 4, deletedBy: 'quenda' },
      { kind: 'story', id: 'story-default-0', deletedAt: 4, deletedBy: 'quenda' },
      { kind: 'idea', id: 'mine-old', deletedAt: 4, deletedBy: 'quenda' },
    ];
    record.hiddenCalendarBuiltIns = ['custody-rule'];
    assert.equal(restoreDefaultsInRecord(record, data, 'idea'), "Éléments d'origine restaurés.");
    assert.deepEqual(
      record.ideas.map((i) => i.id),
      ['idea-default-0', 'idea-default-1', 'idea-default-3', 'idea-default-4', 'idea-default-5', 'mine', 'idea-default-2'],
    );
    assert.equal(record.ideas[0].title, 'édité');
    assert.deepEqual(record.ideas.at(-1), defaultIdeas(data)[2]);
    assert.deepEqual(
      record.deletedItems.map((t) => t.id),
      ['story-default-0', 'mine-old'],
    );
    assert.deepEqual(record.hiddenCalendarBuiltIns, ['custody-rule']);
  });

  it('empties the hidden keys for the calendar and for everything', () => {
    const record = fresh();
    record.hiddenCalendarBuiltIns = ['custody-rule'];
    assert.equal(restoreDefaultsInRecord(record, data, 'calendar'), "Éléments d'origine restaurés.");
    assert.deepEqual(record.hiddenCalendarBuiltIns, []);
    record.hiddenCalendarBuiltIns = ['custody-rule'];
    record.bookSets = [];
    assert.equal(restoreDefaultsInRecord(record, data), "Contenu d'origine restauré.");
    assert.deepEqual([record.hiddenCalendarBuiltIns, record.bookSets.length], [[], 3]);
    assert.equal(restoreDefaultsInRecord(record, data, 'profile'), null);
  });

  it('mergeMissingDefaults keeps the current list in place', () => {
    assert.deepEqual(mergeMissingDefaults([{ id: 'b', v: 1 }, { id: 'x' }], [{ id: 'a' }, { id: 'b', v: 2 }]), [
      { id: 'b', v: 1 },
      { id: 'x' },
      { id: 'a' },
    ]);
  });
});

describe('texts and markup', () => {
  it('reads the footer count and the restore status with their plurals', () => {
    assert.deepEqual([0, 1, 2].map(footerCountText), ['Aucun contenu à gérer pour le moment', '1 élément gérable', '2 éléments gérables']);
    assert.deepEqual([0, 1, 3].map(restoreStatusText), [
      "Aucun élément d'origine supprimé.",
      "1 élément d'origine peuvent être restaurés.",
      "3 éléments d'origine peuvent être restaurés.",
    ]);
  });

  it('offers "Voir tous les contenus" only under a filter, and tells an empty record from no match', () => {
    assert.match(
      emptyMarkup(false, 'idea'),
      /Rien à gérer pour le moment.*Le contenu gérable apparaîtra ici\..*data-manage-reset>Voir tous les contenus/,
    );
    assert.match(emptyMarkup(true, 'all'), /Aucun résultat.*Essaie « Tous les contenus », un autre filtre ou une autre recherche\./);
    assert.doesNotMatch(emptyMarkup(true, 'all'), /data-manage-reset/);
  });

  it('escapes every text and id and draws the actions of each row kind', () => {
    const record = bare();
    const hostile = '"><img src=x onerror=alert(1)>';
    record.ideas = [{ id: hostile, title: hostile, rhythm: '<b>', updatedAt: 2, updatedBy: 'quenda' }];
    const rows = manageRows(record, { custody: {} }, YEAR);
    const html = groupsMarkup(rows, 'all');
    assert.ok(!html.includes('<img'));
    assert.ok(html.includes('data-content-edit="idea:&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"'));
    assert.ok(html.includes('Dernière modification · Quenda'));
    assert.ok(html.includes('data-calendar-builtin-delete="custody-rule"'));
    assert.match(
      html,
      /<h3>IDÉES<\/h3><span class="manage-group__count">1 élément<\/span><button type="button" class="manage-group__jump" data-manage-jump="idea">Voir uniquement/,
    );
    assert.doesNotMatch(groupsMarkup(rows, 'idea'), /data-manage-jump/);
    // Groups come in kind order: ideas after the calendar.
    assert.ok(html.indexOf('data-manage-group="calendar"') < html.indexOf('data-manage-group="idea"'));
  });
});
