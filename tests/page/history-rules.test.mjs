// The local history's rules: what a write keeps, how simultaneous edits are told, the bounds and
// their pruning order, and the wording of a kept version.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import {
  HISTORY_LIMITS,
  captureChanges,
  indexRecord,
  pruneDeleted,
  pruneVersions,
  recentlyDeleted,
  revivedItem,
  simultaneous,
} from '../../web/js/lib/history/rules.js';
import { causeText, conflictNotice, versionFields } from '../../web/js/lib/history/texts.js';

const DAY = 24 * 60 * 60 * 1000;
const letter = (id, text, extra = {}) => ({ id, title: `Lettre ${id}`, text, speaker: 'Tavrin', updatedAt: 100, updatedBy: 'tavrin', ...extra });
const record = (bookTextSets, extra = {}) => ({ bookTextSets, ideas: [], storyItems: [], deletedItems: [], ...extra });
const capture = (before, after, ctx = {}) =>
  captureChanges(indexRecord(before), indexRecord(after), {
    cause: 'edit',
    at: 5000,
    profile: 'quenda',
    device: 'dev-a',
    tombstones: after.deletedItems,
    ...ctx,
  });

describe('captureChanges', () => {
  const cases = [
    {
      name: 'a changed text keeps the replaced version whole',
      before: record([letter('a', 'premier')]),
      after: record([letter('a', 'second', { updatedAt: 200, updatedBy: 'quenda' })]),
      want: { versions: [{ key: 'bookText:a', text: 'premier', by: 'tavrin', madeAt: 100, replacedBy: 'quenda' }], deletions: [] },
    },
    {
      name: 'a save that only re-signs the item keeps nothing',
      before: record([letter('a', 'même')]),
      after: record([letter('a', 'même', { updatedAt: 900, updatedBy: 'quenda' })]),
      want: { versions: [], deletions: [] },
    },
    {
      name: 'the same content with fields in another order keeps nothing',
      before: record([{ id: 'a', text: 'x', title: 'T' }]),
      after: record([{ title: 'T', id: 'a', text: 'x' }]),
      want: { versions: [], deletions: [] },
    },
    {
      name: 'a new item is no version',
      before: record([]),
      after: record([letter('n', 'neuf')]),
      want: { versions: [], deletions: [] },
    },
    {
      name: 'a removed item is kept as a deletion with its tombstone',
      before: record([letter('a', 'adieu')]),
      after: record([], { deletedItems: [{ kind: 'bookText', id: 'a', deletedAt: 4000, deletedBy: 'tavrin' }] }),
      want: { versions: [], deletions: [{ key: 'bookText:a', text: 'adieu', at: 4000, deletedBy: 'tavrin' }] },
    },
    {
      name: 'a removed item without tombstone is dated by the write',
      before: record([letter('a', 'adieu')]),
      after: record([]),
      want: { versions: [], deletions: [{ key: 'bookText:a', text: 'adieu', at: 5000, deletedBy: 'quenda' }] },
    },
    {
      name: 'a photo keeps no versions of its caption',
      before: { photos: [{ id: 'p', caption: 'a' }] },
      after: { photos: [{ id: 'p', caption: 'b' }] },
      want: { versions: [], deletions: [] },
    },
    {
      name: 'a deleted photo is kept as a deletion',
      before: { photos: [{ id: 'p', caption: 'a', text: 'méta' }] },
      after: { photos: [], deletedItems: [{ kind: 'photo', id: 'p', deletedAt: 4200, deletedBy: 'quenda' }] },
      want: { versions: [], deletions: [{ key: 'photo:p', text: 'méta', at: 4200, deletedBy: 'quenda' }] },
    },
    {
      name: 'the same id in two kinds is two items',
      before: record([letter('x', 'texte')], { ideas: [{ id: 'x', title: 'Idée' }] }),
      after: record([letter('x', 'texte')], { ideas: [{ id: 'x', title: 'Autre idée' }] }),
      want: { versions: [{ key: 'idea:x', text: undefined, by: '', madeAt: 0, replacedBy: 'quenda' }], deletions: [] },
    },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const got = capture(c.before, c.after);
      assert.deepEqual(
        got.versions.map((v) => ({ key: v.key, text: v.item.text, by: v.by, madeAt: v.madeAt, replacedBy: v.replacedBy })),
        c.want.versions,
      );
      assert.deepEqual(
        got.deletions.map((d) => ({ key: d.key, text: d.item.text, at: d.at, deletedBy: d.deletedBy })),
        c.want.deletions,
      );
    });
  }

  it('names the cause, the device that made the replaced version, and notes the new origins', () => {
    const origins = new Map([['bookText:a', 'dev-b']]);
    const got = capture(record([letter('a', 'un'), letter('b', 'deux')]), record([letter('a', 'trois'), letter('c', 'neuf')]), {
      cause: 'partner',
      device: 'dev-b',
      origins,
    });
    assert.deepEqual(
      got.versions.map((v) => [v.key, v.cause, v.device]),
      [['bookText:a', 'partner', 'dev-b']],
    );
    assert.deepEqual(
      got.deletions.map((d) => [d.key, d.cause, d.device]),
      [['bookText:b', 'partner', '']],
    );
    assert.deepEqual(got.origins, [
      ['bookText:a', 'dev-b'],
      ['bookText:c', 'dev-b'],
    ]);
  });

  it('an unknown cause counts as an edit', () => {
    const got = capture(record([letter('a', 'un')]), record([letter('a', 'deux')]), { cause: 'autre' });
    assert.equal(got.versions[0].cause, 'edit');
  });
});

describe('simultaneous', () => {
  const version = (extra) => ({ cause: 'partner', device: 'dev-a', by: 'tavrin', madeAt: Date.parse('2026-12-16T10:00:00Z'), ...extra });
  const ctx = { thisDevice: 'dev-a', profile: 'tavrin' };
  const cases = [
    { name: 'partner never merged since ours was made', version: version(), last: '2026-12-16T09:00:00.000Z', want: true },
    { name: 'partner never merged at all', version: version(), last: '', want: true },
    { name: 'partner merged after ours was made: a plain later edit', version: version(), last: '2026-12-16T10:05:00.000Z', want: false },
    { name: 'ours came from the partner in the first place', version: version({ device: 'dev-b' }), last: '', want: false },
    { name: 'unknown device: our profile signed it', version: version({ device: '' }), last: '', want: true },
    { name: 'unknown device, the other profile signed it', version: version({ device: '', by: 'quenda' }), last: '', want: false },
    { name: 'an import is never a simultaneous edit', version: version({ cause: 'import' }), last: '', want: false },
  ];
  for (const c of cases) {
    it(c.name, () => assert.equal(simultaneous(c.version, { ...ctx, partnerLastMergeAt: c.last }), c.want));
  }
});

describe('pruneVersions', () => {
  const now = 100 * DAY;
  const limits = { ...HISTORY_LIMITS, perItem: 3, versionAgeMs: 60 * DAY, totalChars: 1000 };
  const v = (id, key, ageDays, size = 10) => ({ id, key, at: now - ageDays * DAY, size });
  const cases = [
    { name: 'all within bounds stay', entries: [v(1, 'a', 1), v(2, 'a', 2)], want: [] },
    { name: 'older than the age limit go', entries: [v(1, 'a', 59), v(2, 'a', 61), v(3, 'b', 90)], want: [2, 3] },
    {
      name: 'beyond the per-item count the oldest of that item go',
      entries: [v(1, 'a', 5), v(2, 'a', 4), v(3, 'a', 3), v(4, 'a', 2), v(5, 'a', 1), v(6, 'b', 9)],
      want: [1, 2],
    },
    {
      name: 'over the size cap the oldest of all go first, whatever the item',
      entries: [v(1, 'a', 1, 400), v(2, 'b', 3, 400), v(3, 'c', 2, 400)],
      want: [2],
    },
    { name: 'deleted items count toward the size cap', entries: [v(1, 'a', 1, 400), v(2, 'b', 3, 400)], kept: 500, want: [2] },
  ];
  for (const c of cases) {
    it(c.name, () => assert.deepEqual(pruneVersions(c.entries, now, limits, c.kept || 0).sort(), c.want));
  }
});

describe('deleted items', () => {
  const now = 100 * DAY;
  const d = (key, ageDays) => ({ key, at: now - ageDays * DAY });
  it('go after 30 days', () => {
    assert.deepEqual(pruneDeleted([d('idea:a', 29), d('idea:b', 31)], now), ['idea:b']);
  });
  it('are listed newest first, only while still gone and within 30 days', () => {
    const got = recentlyDeleted([d('idea:a', 3), d('idea:b', 1), d('idea:c', 2), d('idea:old', 40)], new Set(['idea:c']), now);
    assert.deepEqual(
      got.map((e) => e.key),
      ['idea:b', 'idea:a'],
    );
  });
});

describe('revivedItem', () => {
  it('is a new edit newer than the deletion, signed by who brings it back', () => {
    const old = { id: 'a', text: 'x', createdAt: 10, createdBy: 'tavrin', updatedAt: 20, updatedBy: 'tavrin' };
    const got = revivedItem(old, 9000, 'quenda');
    assert.deepEqual(got, { id: 'a', text: 'x', createdAt: 10, createdBy: 'tavrin', updatedAt: 9000, updatedBy: 'quenda' });
    assert.equal(old.updatedAt, 20);
  });
  it('gives a built-in item never edited its first times', () => {
    assert.deepEqual(revivedItem({ id: 'idea-default-0', builtIn: true }, 9000, 'tavrin'), {
      id: 'idea-default-0',
      builtIn: true,
      createdAt: 9000,
      createdBy: 'tavrin',
      updatedAt: 9000,
      updatedBy: 'tavrin',
    });
  });
});

describe('history wording', () => {
  it('the notice names the partner and the item', () => {
    const conflict = { kind: 'story', item: { title: 'Notre voyage' }, replacement: { title: 'Notre voyage', updatedBy: 'quenda' } };
    assert.equal(
      conflictNotice(conflict),
      "Quenda a modifié « Notre voyage » en même temps que toi : sa version est gardée, la tienne est dans l'historique.",
    );
    const kept = {
      kind: 'story',
      item: { title: 'Notre voyage', updatedBy: 'quenda' },
      replacement: { title: 'Notre voyage', updatedBy: 'tavrin' },
      oursKept: true,
    };
    assert.equal(
      conflictNotice(kept),
      "Quenda a modifié « Notre voyage » en même temps que toi : ta version est gardée, la sienne est dans l'historique.",
    );
  });
  it('causes read in French with the profile when known', () => {
    assert.deepEqual(
      [causeText('edit', 'tavrin'), causeText('partner', 'quenda'), causeText('partner', ''), causeText('import'), causeText('restore')],
      [
        'Remplacée par une modification de Tavrin',
        'Remplacée par la version de Quenda',
        "Remplacée par la version de l'autre appareil",
        'Remplacée par une sauvegarde importée',
        "Remplacée en restaurant l'origine",
      ],
    );
  });
  it('a version reads in full, empty fields left out, links kept', () => {
    const long = 'mot '.repeat(500).trim();
    const fields = versionFields({ title: 'T', text: long, note: ' ', links: [{ label: 'Cultura', url: 'https://x.example' }, { url: '' }] });
    assert.deepEqual(fields, [
      { label: 'Titre', value: 'T' },
      { label: 'Texte', value: long },
      { label: 'Cultura', value: 'https://x.example' },
    ]);
  });
});
