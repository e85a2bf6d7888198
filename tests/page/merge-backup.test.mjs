// Backup files: payload and wrapper, file name, reading one back, merging its content, and the
// status texts of the transfer card.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { buildContent } from '../../web/js/lib/data/content.js';
import { emptyRecord } from '../../web/js/lib/store/record.js';
import {
  INVALID_BACKUP,
  backupFileName,
  backupText,
  buildBackup,
  readBackupText,
  transferPayloadForCategories,
} from '../../web/js/lib/merge/backup-file.js';
import { TRANSFER_IDS } from '../../web/js/lib/merge/categories.js';
import { mergeBackupContent } from '../../web/js/lib/merge/import.js';
import { mergeStatusLine, transferSelectionStatus } from '../../web/js/lib/merge/status-text.js';

const data = buildContent({ buildDate: '2026-03-10', access: {} });
const AT = Date.UTC(2026, 2, 10, 9, 30, 0, 123);

function sampleRecord() {
  const record = emptyRecord(data, 'device-A');
  record.calendar.push({ id: 'cal-1', title: 'Dîner', startDate: '2026-03-20', endDate: '2026-03-20', updatedAt: 5 });
  record.hiddenCalendarBuiltIns.push('custody-rule');
  record.photos.push({ id: 'photo-1' });
  record.words.push({ text: 'legacy' });
  // Deleted before: gone from its list, remembered by its tombstone.
  record.ideas = record.ideas.filter((i) => i.id !== 'idea-default-1');
  record.deletedItems.push(
    { kind: 'calendar', id: 'cal-0', deletedAt: 3, deletedBy: 'tavrin' },
    { kind: 'idea', id: 'idea-default-1', deletedAt: 4, deletedBy: 'quenda' },
    { kind: 'photo', id: 'photo-0', deletedAt: 4, deletedBy: 'quenda' },
  );
  return record;
}

describe('backup file', () => {
  it('writes every category, in field order, with the tombstones of content kinds only', () => {
    const record = sampleRecord();
    const backup = buildBackup({ record, categories: [...TRANSFER_IDS].reverse(), profileId: 'quenda', deviceId: 'unused', at: AT });
    assert.deepEqual(Object.keys(backup), ['app', 'version', 'exportedAt', 'sourceProfile', 'sourceDevice', 'selection', 'content']);
    assert.equal(backup.app, 'Velune');
    assert.equal(backup.version, 3);
    assert.equal(backup.exportedAt, '2026-03-10T09:30:00.123Z');
    assert.deepEqual(backup.sourceProfile, { id: 'quenda', name: 'Quenda' });
    assert.equal(backup.sourceDevice, 'device-A');
    assert.deepEqual(backup.selection, ['story', 'word', 'bookText', 'calendar', 'book', 'gift', 'idea']);
    assert.deepEqual(Object.keys(backup.content), [
      'storyItems',
      'wordSets',
      'bookTextSets',
      'calendar',
      'hiddenCalendarBuiltIns',
      'bookSets',
      'giftSets',
      'ideas',
      'deletedItems',
    ]);
    assert.deepEqual(
      backup.content.deletedItems.map((t) => t.id),
      ['cal-0', 'idea-default-1'],
    );
    assert.deepEqual(backup.content.ideas, record.ideas);
    const text = backupText(backup);
    assert.ok(text.startsWith('{\n  "app": "Velune",\n  "version": 3,'));
    assert.deepEqual(JSON.parse(text), backup);
  });

  it('writes only the calendar lists and calendar tombstones for a calendar-only selection', () => {
    const record = sampleRecord();
    const payload = transferPayloadForCategories(record, ['calendar']);
    assert.deepEqual(payload, {
      calendar: record.calendar,
      hiddenCalendarBuiltIns: ['custody-rule'],
      deletedItems: [{ kind: 'calendar', id: 'cal-0', deletedAt: 3, deletedBy: 'tavrin' }],
    });
  });

  it('falls back to the device id when the record has none', () => {
    const record = sampleRecord();
    record.sync = {};
    assert.equal(buildBackup({ record, categories: ['idea'], profileId: 'tavrin', deviceId: 'device-B', at: AT }).sourceDevice, 'device-B');
  });

  it('names the file after the profile, the selection and the day', () => {
    assert.equal(backupFileName('tavrin', TRANSFER_IDS, '2026-03-10'), 'velune-tavrin-complet-2026-03-10.json');
    assert.equal(backupFileName('quenda', ['calendar', 'idea'], '2026-12-01'), 'velune-quenda-selection-2026-12-01.json');
    assert.equal(backupFileName('quenda', [...TRANSFER_IDS.slice(1), 'photo'], '2026-12-01'), 'velune-quenda-selection-2026-12-01.json');
  });

  it('reads a backup, a bare record, and refuses what is not an object', () => {
    assert.deepEqual(readBackupText('{"sourceProfile":{"id":"quenda","name":"Quenda"},"content":{"ideas":[]}}'), {
      content: { ideas: [] },
      sourceName: 'Quenda',
    });
    assert.deepEqual(readBackupText('{"ideas":[{"id":"x"}]}'), { content: { ideas: [{ id: 'x' }] }, sourceName: "l'autre sauvegarde" });
    assert.equal(readBackupText('{"sourceProfile":{"name":""},"content":5}').sourceName, "l'autre sauvegarde");
    for (const bad of ['pas du json', '{"ideas": [', '', 'null', '42', '"texte"', '[1,2]']) {
      assert.throws(() => readBackupText(bad), { message: INVALID_BACKUP }, bad);
    }
  });
});

describe('mergeBackupContent', () => {
  const NOW = Date.UTC(2026, 4, 1, 12, 0, 0, 0);
  const ALL = TRANSFER_IDS;

  it('sums the counts of the applied categories and stamps the merge', () => {
    const record = sampleRecord();
    const content = {
      ideas: [
        { ...record.ideas[0], title: 'Plus récente', updatedAt: 10 },
        { id: 'new-idea', updatedAt: 10 },
      ],
      calendar: [{ id: 'cal-1', updatedAt: 1 }],
      storyItems: [],
      deletedItems: [{ kind: 'story', id: 'story-default-2', deletedAt: 9, deletedBy: 'quenda' }],
    };
    const result = mergeBackupContent(record, content, ALL, { now: NOW, deviceId: () => 'never' });
    assert.deepEqual(result, { ok: true, applied: 2, added: 1, updated: 1, deleted: 0, corrected: 0 });
    assert.deepEqual(record.sync, { deviceId: 'device-A', lastMergeAt: '2026-05-01T12:00:00.000Z' });
    // The story list was empty in the file: its tombstone waits, the story stays for now.
    assert.ok(record.storyItems.some((s) => s.id === 'story-default-2'));
    assert.ok(record.deletedItems.some((t) => t.id === 'story-default-2'));
  });

  it('counts an item deleted by a tombstone it brought along', () => {
    const record = sampleRecord();
    const content = {
      ideas: [{ id: 'idea-default-0', builtIn: true }],
      deletedItems: [{ kind: 'idea', id: 'idea-default-0', deletedAt: 1, deletedBy: 'quenda' }],
    };
    const result = mergeBackupContent(record, content, ['idea'], { now: NOW, deviceId: () => 'x' });
    assert.deepEqual([result.added, result.updated, result.deleted], [0, 0, 1]);
    assert.ok(!record.ideas.some((i) => i.id === 'idea-default-0'));
  });

  it('ignores tombstones and lists of categories that are not ticked', () => {
    const record = sampleRecord();
    const before = JSON.stringify(record);
    const content = { ideas: [{ id: 'z', updatedAt: 1 }], deletedItems: [{ kind: 'idea', id: 'idea-default-0', deletedAt: 1 }] };
    const result = mergeBackupContent(record, content, ['story', 'calendar'], { now: NOW, deviceId: () => 'x' });
    assert.equal(result.ok, false);
    assert.equal(JSON.stringify(record), before);
  });

  it('merges a file that holds only tombstones of a ticked category', () => {
    const record = sampleRecord();
    const content = { deletedItems: [{ kind: 'idea', id: 'idea-default-3', deletedAt: 8, deletedBy: 'quenda' }, { kind: 'idea' }] };
    const result = mergeBackupContent(record, content, ['idea'], { now: NOW, deviceId: () => 'x' });
    assert.deepEqual(result, { ok: true, applied: 0, added: 0, updated: 0, deleted: 0, corrected: 0 });
    assert.ok(record.deletedItems.some((t) => t.id === 'idea-default-3'));
  });

  it('finds nothing in JSON of another shape or in tombstones without id', () => {
    for (const content of [{ hello: 'world' }, [1, 2], 5, null, { deletedItems: [{ kind: 'idea', deletedAt: 1 }] }]) {
      const record = sampleRecord();
      assert.equal(mergeBackupContent(record, content, ALL, { now: NOW, deviceId: () => 'x' }).ok, false);
    }
  });

  it('converts the legacy lists of an older backup', () => {
    const record = sampleRecord();
    const content = { words: [{ text: 'Un ancien mot', speaker: 'Quenda' }], gifts: [{ title: 'Écharpe' }] };
    const result = mergeBackupContent(record, content, ALL, { now: NOW, deviceId: () => 'x' });
    assert.deepEqual([result.applied, result.added], [2, 2]);
    assert.equal(record.wordSets.at(-1).id, 'word-legacy-0');
    assert.deepEqual([record.giftSets.at(-1).id, record.giftSets.at(-1).updatedAt], ['gift-legacy-0', NOW]);
  });

  it('gives the record a device id when it has none', () => {
    const record = sampleRecord();
    delete record.sync;
    mergeBackupContent(record, { ideas: [{ id: 'q', updatedAt: 1 }] }, ALL, { now: NOW, deviceId: () => 'device-new' });
    assert.equal(record.sync.deviceId, 'device-new');
  });
});

describe('transfer status texts', () => {
  it('reads the selection', () => {
    const table = [
      [7, 'Toutes les catégories sont sélectionnées.'],
      [0, 'Aucune catégorie sélectionnée.'],
      [1, '1 catégorie sélectionnée.'],
      [3, '3 catégories sélectionnées.'],
    ];
    for (const [n, want] of table) assert.equal(transferSelectionStatus(n, 7), want);
  });

  it('reads the result of a merge, with plurals above one', () => {
    const table = [
      [{}, 'Fusion terminée avec Quenda · aucune donnée plus récente à remplacer.'],
      [{ added: 1 }, 'Fusion terminée avec Quenda · 1 ajout.'],
      [{ added: 2, updated: 1 }, 'Fusion terminée avec Quenda · 2 ajouts · 1 mise à jour.'],
      [{ updated: 3, deleted: 1 }, 'Fusion terminée avec Quenda · 3 mises à jour · 1 suppression synchronisée.'],
      [{ added: 1, updated: 1, deleted: 2 }, 'Fusion terminée avec Quenda · 1 ajout · 1 mise à jour · 2 suppressions synchronisées.'],
    ];
    for (const [counts, want] of table) assert.equal(mergeStatusLine('Quenda', counts), want);
  });
});
