import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { buildContent } from '../../web/js/lib/data/content.js';
import { loadRecord, emptyRecord } from '../../web/js/lib/store/record.js';

const data = buildContent({ buildDate: '2026-12-15', access: { hint: 'indice' } });
const deviceId = () => 'device-test';
const NOW = 1_760_000_000_000;
const load = (stored) => loadRecord(stored === undefined ? null : typeof stored === 'string' ? stored : JSON.stringify(stored), data, deviceId, NOW);

const FIELD_ORDER = [
  'words',
  'bookTexts',
  'calendar',
  'books',
  'gifts',
  'wordSets',
  'bookTextSets',
  'ideas',
  'giftSets',
  'storyItems',
  'bookSets',
  'hiddenCalendarBuiltIns',
  'profile',
  'photos',
  'deletedItems',
  'sync',
];

describe('studioLoad', () => {
  it('gives the empty record with default items for a missing, unreadable or non-object record', () => {
    for (const stored of [undefined, '{pas du json', 'null', '[1,2]', '"texte"', '42']) {
      const record = load(stored);
      assert.deepEqual(Object.keys(record), FIELD_ORDER, String(stored));
      assert.equal(record.ideas.length, 6);
      assert.equal(record.storyItems.length, 6);
      assert.equal(record.wordSets.length, 14);
      assert.equal(record.bookTextSets.length, 12);
      assert.equal(record.giftSets.length, 4);
      assert.equal(record.bookSets.length, 3);
      assert.deepEqual(record.profile, { active: 'tavrin' });
      assert.deepEqual(record.sync, { deviceId: 'device-test', lastMergeAt: '' });
      assert.deepEqual(record, emptyRecord(data, 'device-test'));
    }
  });

  it('keeps a present collection even when empty or null, and fills an absent one with defaults', () => {
    const record = load({ ideas: null, storyItems: [], bookSets: 'cassé' });
    assert.deepEqual(record.ideas, []);
    assert.deepEqual(record.storyItems, []);
    assert.deepEqual(record.bookSets, []);
    assert.equal(record.giftSets.length, 4);
    assert.equal(record.wordSets[0].id, 'word-default-0');
  });

  it('migrates legacy words after the defaults, giving positional ids only where missing', () => {
    const record = load({ words: [{ text: 'ancien' }, { id: 'w-7', text: 'gardé' }, null, { text: 'troisième' }] });
    const legacy = record.wordSets.slice(14);
    assert.deepEqual(
      legacy.map((w) => [w.id, w.text, w.builtIn]),
      [
        ['word-legacy-0', 'ancien', false],
        ['w-7', 'gardé', false],
        ['word-legacy-3', 'troisième', false],
      ],
    );
    assert.equal(record.words.length, 3, 'the legacy list itself is carried');
  });

  it('converts legacy books and gifts to the current shape', () => {
    const record = load({
      books: [{ title: 'Vieux livre', cover: 'assets/images/painting-reading.webp', url: 'https://exemple.fr/l', linkLabel: 'Fiche' }, {}],
      gifts: [{ note: 'une note', url: 'https://exemple.fr/g', createdAt: 5 }],
    });
    const [book, untitled] = record.bookSets.slice(3);
    assert.deepEqual(book, {
      id: 'book-legacy-0',
      title: 'Vieux livre',
      author: '',
      image: 'assets/images/painting-reading.webp',
      links: [{ label: 'Fiche', url: 'https://exemple.fr/l' }],
      builtIn: false,
      createdAt: NOW,
      updatedAt: NOW,
    });
    assert.equal(untitled.title, 'Livre 2');
    assert.deepEqual(untitled.links, []);
    const gift = record.giftSets[4];
    assert.equal(gift.id, 'gift-legacy-0');
    assert.equal(gift.title, 'Envie');
    assert.equal(gift.category, 'Envie');
    assert.equal(gift.detail, 'une note');
    assert.deepEqual(gift.links, [{ label: 'Voir', url: 'https://exemple.fr/g' }]);
    assert.equal(gift.createdAt, 5);
    assert.equal(gift.updatedAt, NOW);
  });

  it('does not migrate legacy lists when the current collection exists', () => {
    const record = load({ words: [{ text: 'ancien' }], wordSets: [{ id: 'x', text: 'nouveau' }] });
    assert.deepEqual(
      record.wordSets.map((w) => w.id),
      ['x'],
    );
  });

  it('reads the profile strictly and keeps sync data', () => {
    for (const [stored, want] of [
      ['quenda', 'quenda'],
      ['Quenda', 'tavrin'],
      ['tavrin', 'tavrin'],
      [null, 'tavrin'],
      [7, 'tavrin'],
    ]) {
      assert.equal(load({ profile: { active: stored } }).profile.active, want, String(stored));
    }
    assert.equal(load({ profile: 'quenda' }).profile.active, 'tavrin');
    assert.deepEqual(load({ sync: { deviceId: 'autre', lastMergeAt: '2026-01-01T00:00:00.000Z' } }).sync, {
      deviceId: 'autre',
      lastMergeAt: '2026-01-01T00:00:00.000Z',
    });
  });

  it('drops unknown properties and entries that cannot be items', () => {
    const record = load({
      extra: 'x',
      calendar: [null, 'texte', { id: 'c1' }],
      deletedItems: 'rien',
      hiddenCalendarBuiltIns: ['work-2026-01-02', 3, null],
      photos: [{ id: 'p1' }, [1]],
    });
    assert.equal('extra' in record, false);
    assert.deepEqual(record.calendar, [{ id: 'c1' }]);
    assert.deepEqual(record.deletedItems, []);
    assert.deepEqual(record.hiddenCalendarBuiltIns, ['work-2026-01-02']);
    assert.deepEqual(record.photos, [{ id: 'p1' }]);
  });
});
