// The merge rules: tombstones, one collection, incoming lists and one category.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { incomingCollection, latestTombstone, mergeCollection, mergeSelectedCategory, mergeTombstones } from '../../web/js/lib/merge/merge.js';

const tomb = (id, deletedAt, deletedBy = 'tavrin', kind = 'idea') => ({ kind, id, deletedAt, deletedBy });
const item = (id, updatedAt, extra = {}) => ({ id, title: `t-${id}-${updatedAt}`, updatedAt, ...extra });
const ids = (items) => items.map((i) => i.id);

describe('mergeCollection', () => {
  const cases = [
    {
      name: 'a later incoming edit replaces the local item in place',
      local: [item('a', 100), item('b', 100)],
      incoming: [item('a', 200)],
      want: { ids: ['a', 'b'], from: { a: 200 }, added: 0, updated: 1, kept: 0, deleted: 0 },
    },
    {
      name: 'a later local edit stays',
      local: [item('a', 300)],
      incoming: [item('a', 200)],
      want: { ids: ['a'], from: { a: 300 }, added: 0, updated: 0, kept: 1, deleted: 0 },
    },
    {
      name: 'equal times keep the local item',
      local: [item('a', 200, { title: 'local' })],
      incoming: [item('a', 200, { title: 'remote' })],
      want: { ids: ['a'], titles: { a: 'local' }, added: 0, updated: 0, kept: 1, deleted: 0 },
    },
    {
      name: 'createdAt stands in for a missing updatedAt',
      local: [{ id: 'a', createdAt: 300, title: 'local' }],
      incoming: [item('a', 250, { title: 'remote' })],
      want: { ids: ['a'], titles: { a: 'local' }, added: 0, updated: 0, kept: 1, deleted: 0 },
    },
    {
      name: 'new items are added after the local ones, in incoming order',
      local: [item('b', 1), item('a', 1)],
      incoming: [item('z', 5), item('a', 1), item('c', 5)],
      want: { ids: ['b', 'a', 'z', 'c'], added: 2, updated: 0, kept: 1, deleted: 0 },
    },
    {
      name: 'a tombstone beats an edit made at the same millisecond',
      local: [item('a', 500)],
      incoming: [],
      tombstones: [tomb('a', 500)],
      want: { ids: [], added: 0, updated: 0, kept: 0, deleted: 1 },
    },
    {
      name: 'a tombstone loses to a later edit',
      local: [item('a', 501)],
      incoming: [],
      tombstones: [tomb('a', 500)],
      want: { ids: ['a'], added: 0, updated: 0, kept: 0, deleted: 0 },
    },
    {
      name: 'an incoming edit newer than the local tombstone survives',
      local: [],
      incoming: [item('a', 900)],
      tombstones: [tomb('a', 800)],
      want: { ids: ['a'], added: 1, updated: 0, kept: 0, deleted: 0 },
    },
    {
      name: 'an item added and deleted in one pass counts both ways',
      local: [],
      incoming: [item('a', 100)],
      tombstones: [tomb('a', 100)],
      want: { ids: [], added: 1, updated: 0, kept: 0, deleted: 1 },
    },
    {
      name: 'a built-in item (time 0) falls to any tombstone',
      local: [{ id: 'idea-default-0', builtIn: true }],
      incoming: [],
      tombstones: [tomb('idea-default-0', 1)],
      want: { ids: [], added: 0, updated: 0, kept: 0, deleted: 1 },
    },
    {
      name: 'an incoming built-in item never replaces the local one',
      local: [{ id: 'idea-default-0', builtIn: true, title: 'local' }],
      incoming: [{ id: 'idea-default-0', builtIn: true, title: 'remote' }],
      want: { ids: ['idea-default-0'], titles: { 'idea-default-0': 'local' }, added: 0, updated: 0, kept: 1, deleted: 0 },
    },
    {
      name: 'tombstones of another kind or id do not touch the item',
      local: [item('a', 1)],
      incoming: [],
      tombstones: [tomb('a', 9, 'tavrin', 'story'), tomb('b', 9)],
      want: { ids: ['a'], added: 0, updated: 0, kept: 0, deleted: 0 },
    },
    {
      name: 'items without ids are dropped (local) or ignored (incoming)',
      local: [{ title: 'no id' }, item('a', 1), { id: '', title: 'empty' }],
      incoming: [null, 7, 'x', { title: 'no id' }, item('b', 1)],
      want: { ids: ['a', 'b'], added: 1, updated: 0, kept: 0, deleted: 0 },
    },
    {
      name: 'two incoming copies of one new id merge instead of duplicating',
      local: [],
      incoming: [item('a', 1), item('a', 2)],
      want: { ids: ['a'], from: { a: 2 }, added: 1, updated: 1, kept: 0, deleted: 0 },
    },
  ];

  for (const c of cases) {
    it(c.name, () => {
      const record = { deletedItems: c.tombstones || [] };
      const result = mergeCollection(record, c.local, c.incoming, 'idea');
      assert.deepEqual(ids(result.items), c.want.ids);
      for (const [id, at] of Object.entries(c.want.from || {})) assert.equal(result.items.find((i) => i.id === id).updatedAt, at);
      for (const [id, title] of Object.entries(c.want.titles || {})) assert.equal(result.items.find((i) => i.id === id).title, title);
      const { added, updated, kept, deleted } = result;
      assert.deepEqual(
        { added, updated, kept, deleted },
        { added: c.want.added, updated: c.want.updated, kept: c.want.kept, deleted: c.want.deleted },
      );
      // The tombstones stay whatever happened to the items.
      assert.deepEqual(record.deletedItems, c.tombstones || []);
    });
  }
});

describe('mergeTombstones', () => {
  const cases = [
    {
      name: 'a later incoming deletion replaces the local one',
      local: [tomb('a', 100, 'tavrin')],
      incoming: [tomb('a', 200, 'quenda')],
      want: [tomb('a', 200, 'quenda')],
    },
    {
      name: 'an earlier incoming deletion is dropped',
      local: [tomb('a', 300, 'tavrin')],
      incoming: [tomb('a', 200, 'quenda')],
      want: [tomb('a', 300, 'tavrin')],
    },
    {
      name: 'on equal times the local tombstone stays',
      local: [tomb('a', 200, 'tavrin')],
      incoming: [tomb('a', 200, 'quenda')],
      want: [tomb('a', 200, 'tavrin')],
    },
    {
      name: 'tombstones without kind or id are skipped, on both sides',
      local: [{ id: 'x', deletedAt: 1 }, tomb('a', 1)],
      incoming: [{ kind: 'idea', deletedAt: 1 }, { kind: 'idea', id: '', deletedAt: 1 }, null, 'junk', tomb('b', 2)],
      want: [tomb('a', 1), tomb('b', 2)],
    },
    {
      name: 'keys keep the order of their first appearance, one per kind and id',
      local: [tomb('b', 1), tomb('a', 1), tomb('b', 5)],
      incoming: [tomb('c', 1), tomb('a', 9, 'quenda'), tomb('a', 1, 'tavrin', 'story')],
      want: [tomb('b', 5), tomb('a', 9, 'quenda'), tomb('c', 1), tomb('a', 1, 'tavrin', 'story')],
    },
    {
      name: 'a text deletedAt counts by its number; a missing one as 0',
      local: [{ kind: 'idea', id: 'a', deletedBy: 'tavrin' }],
      incoming: [{ kind: 'idea', id: 'a', deletedAt: '5', deletedBy: 'quenda' }],
      want: [{ kind: 'idea', id: 'a', deletedAt: '5', deletedBy: 'quenda' }],
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const record = { deletedItems: c.local };
      mergeTombstones(record, c.incoming);
      assert.deepEqual(record.deletedItems, c.want);
    });
  }

  it('works on a record without tombstones and with nothing incoming', () => {
    const record = {};
    mergeTombstones(record);
    assert.deepEqual(record.deletedItems, []);
  });

  it('latestTombstone gives the newest of several, the first on equal times', () => {
    const record = { deletedItems: [tomb('a', 5, 'tavrin'), tomb('a', 9, 'quenda'), tomb('a', 9, 'tavrin'), tomb('b', 20)] };
    assert.deepEqual(latestTombstone(record, 'idea', 'a'), tomb('a', 9, 'quenda'));
    assert.equal(latestTombstone(record, 'story', 'a'), undefined);
  });
});

describe('incomingCollection', () => {
  const NOW = 1_700_000_000_000;
  it('takes current lists and converts legacy ones only when the current key is missing', () => {
    const content = {
      storyItems: [{ id: 's' }],
      wordSets: [{ id: 'w' }],
      words: [{ text: 'ancien' }],
      bookTexts: [{ text: 'lettre' }, { id: 'own', text: 'avec id' }],
      books: [{ title: 'Vieux livre', url: 'https://example.org/b' }],
      gifts: [{ note: 'un détail', updatedAt: 42 }],
      ideas: 'not a list',
    };
    assert.deepEqual(incomingCollection(content, 'story', NOW), [{ id: 's' }]);
    assert.deepEqual(incomingCollection(content, 'word', NOW), [{ id: 'w' }]);
    assert.deepEqual(
      incomingCollection(content, 'bookText', NOW).map((i) => [i.id, i.builtIn]),
      [
        ['booktext-legacy-0', false],
        ['own', false],
      ],
    );
    const [book] = incomingCollection(content, 'book', NOW);
    assert.deepEqual(book, {
      id: 'book-legacy-0',
      title: 'Vieux livre',
      author: '',
      image: '',
      links: [{ label: 'Voir le livre', url: 'https://example.org/b' }],
      builtIn: false,
      createdAt: NOW,
      updatedAt: NOW,
    });
    const [gift] = incomingCollection(content, 'gift', NOW);
    assert.equal(gift.id, 'gift-legacy-0');
    assert.equal(gift.detail, 'un détail');
    assert.equal(gift.updatedAt, 42);
    assert.deepEqual(incomingCollection(content, 'idea', NOW), []);
    assert.deepEqual(incomingCollection(content, 'calendar', NOW), []);
    assert.deepEqual(incomingCollection(content, 'photo', NOW), []);
    assert.deepEqual(incomingCollection(content, 'nope', NOW), []);
    assert.deepEqual(incomingCollection(null, 'story', NOW), []);
  });

  it('lets converted legacy books without times replace a local item of the same id', () => {
    const record = { bookSets: [{ id: 'mine', title: 'local', updatedAt: NOW - 1 }], deletedItems: [] };
    const result = mergeSelectedCategory(record, { books: [{ id: 'mine', title: 'ancien' }] }, 'book', NOW);
    assert.equal(result.updated, 1);
    assert.equal(record.bookSets[0].title, 'ancien');
  });
});

describe('mergeSelectedCategory', () => {
  it('leaves a category with an empty incoming list alone and applies its tombstones later', () => {
    const record = { ideas: [item('a', 10), item('b', 10)], deletedItems: [] };
    const backup = { ideas: [], deletedItems: [tomb('a', 20, 'quenda')] };
    mergeTombstones(record, backup.deletedItems);
    const first = mergeSelectedCategory(record, backup, 'idea');
    assert.deepEqual(first, { applied: false, added: 0, updated: 0, deleted: 0 });
    assert.deepEqual(ids(record.ideas), ['a', 'b']);
    assert.equal(record.deletedItems.length, 1);

    const next = mergeSelectedCategory(record, { ideas: [item('c', 30)] }, 'idea');
    assert.equal(next.applied, true);
    assert.deepEqual(ids(record.ideas), ['b', 'c']);
    assert.deepEqual([next.added, next.updated, next.deleted, next.kept], [1, 0, 1, 0]);
    assert.deepEqual(next.items, record.ideas);
  });

  it('unites hidden built-in calendar keys and never removes one', () => {
    const record = { calendar: [], hiddenCalendarBuiltIns: ['work-2026-01-02', 'custody-rule'], deletedItems: [] };
    const result = mergeSelectedCategory(record, { hiddenCalendarBuiltIns: ['custody-rule', 'zoneb-2026-02-07', 7, ''] }, 'calendar');
    assert.equal(result.applied, true);
    assert.deepEqual(record.hiddenCalendarBuiltIns, ['work-2026-01-02', 'custody-rule', 'zoneb-2026-02-07']);
    mergeSelectedCategory(record, { calendar: [], hiddenCalendarBuiltIns: [] }, 'calendar');
    assert.deepEqual(record.hiddenCalendarBuiltIns, ['work-2026-01-02', 'custody-rule', 'zoneb-2026-02-07']);
  });

  it('applies the calendar on an empty calendar list, so its tombstones act at once', () => {
    const record = { calendar: [item('d', 5)], hiddenCalendarBuiltIns: [], deletedItems: [tomb('d', 6, 'tavrin', 'calendar')] };
    const result = mergeSelectedCategory(record, { calendar: [] }, 'calendar');
    assert.deepEqual([result.applied, result.deleted], [true, 1]);
    assert.deepEqual(record.calendar, []);
    assert.deepEqual(mergeSelectedCategory(record, {}, 'calendar').applied, false);
  });

  it('merges photos and refuses other categories', () => {
    const record = { photos: [{ id: 'p1', updatedAt: 1 }], deletedItems: [] };
    assert.equal(mergeSelectedCategory(record, { photos: [{ id: 'p2', updatedAt: 1 }] }, 'photo').added, 1);
    assert.deepEqual(mergeSelectedCategory(record, { profile: [{ id: 'x' }] }, 'profile'), { applied: false, added: 0, updated: 0, deleted: 0 });
    assert.deepEqual(ids(record.photos), ['p1', 'p2']);
  });

  it('starts from an empty collection when the record has none', () => {
    const record = { deletedItems: [] };
    mergeSelectedCategory(record, { storyItems: [item('s', 1)] }, 'story');
    assert.deepEqual(ids(record.storyItems), ['s']);
  });
});
