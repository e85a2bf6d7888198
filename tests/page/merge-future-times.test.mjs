// Times from a backup file with a clock far ahead: bounded to now before the merge reads them, and
// counted in the import's summary.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { buildContent } from '../../web/js/lib/data/content.js';
import { emptyRecord } from '../../web/js/lib/store/record.js';
import { TRANSFER_IDS } from '../../web/js/lib/merge/categories.js';
import { CLOCK_SKEW_MS, boundFutureTimes } from '../../web/js/lib/merge/future-times.js';
import { mergeBackupContent } from '../../web/js/lib/merge/import.js';
import { mergeStatusLine } from '../../web/js/lib/merge/status-text.js';

const data = buildContent({ buildDate: '2026-03-10', access: {} });
const NOW = Date.UTC(2026, 4, 1, 12, 0, 0, 0);
const YEAR_2100 = Date.UTC(2100, 0, 1);

describe('boundFutureTimes', () => {
  it('brings back to now only the times later than now plus the skew', () => {
    const table = [
      { entry: { deletedAt: YEAR_2100 }, want: { deletedAt: NOW } },
      { entry: { updatedAt: NOW + CLOCK_SKEW_MS }, want: { updatedAt: NOW + CLOCK_SKEW_MS } },
      { entry: { updatedAt: NOW + CLOCK_SKEW_MS + 1 }, want: { updatedAt: NOW } },
      { entry: { updatedAt: String(YEAR_2100) }, want: { updatedAt: NOW } },
      // Without an edit time the creation time is the one a merge compares.
      { entry: { createdAt: YEAR_2100 }, want: { createdAt: NOW } },
      { entry: { createdAt: YEAR_2100, updatedAt: YEAR_2100 }, want: { createdAt: NOW, updatedAt: NOW } },
      { entry: { updatedAt: 5, deletedAt: 0 }, want: { updatedAt: 5, deletedAt: 0 } },
      { entry: { updatedAt: '2100-01-01T00:00:00Z' }, want: { updatedAt: '2100-01-01T00:00:00Z' } },
    ];
    for (const { entry, want } of table) {
      const content = { ideas: [{ id: 'i', ...entry }] };
      const corrected = boundFutureTimes(content, NOW);
      assert.deepEqual(content.ideas[0], { id: 'i', ...want }, JSON.stringify(entry));
      assert.equal(corrected, JSON.stringify(entry) === JSON.stringify(want) ? 0 : 1, JSON.stringify(entry));
    }
  });

  it('reads the tombstones, every collection, the photos and the legacy lists, and nothing else', () => {
    const content = {
      deletedItems: [{ kind: 'idea', id: 'a', deletedAt: YEAR_2100 }, null, 'x'],
      calendar: [{ id: 'c', updatedAt: YEAR_2100 }],
      photos: [{ id: 'p', updatedAt: YEAR_2100 }],
      words: [{ text: 'ancien', updatedAt: YEAR_2100 }],
      sync: { lastMergeAt: YEAR_2100 },
    };
    assert.equal(boundFutureTimes(content, NOW), 4);
    assert.equal(content.sync.lastMergeAt, YEAR_2100);
    for (const value of [null, [], 'texte']) assert.equal(boundFutureTimes(value, NOW), 0);
  });
});

describe('a backup from a clock far ahead', () => {
  it('deletes no built-in item for good and freezes no item against later edits', () => {
    const record = emptyRecord(data, 'device-A');
    const builtIn = record.ideas[0];
    const content = {
      ideas: [{ id: 'idea-f', title: 'Du futur', updatedAt: YEAR_2100 }],
      deletedItems: [{ kind: 'idea', id: builtIn.id, deletedAt: YEAR_2100, deletedBy: 'quenda' }],
    };
    const result = mergeBackupContent(record, content, TRANSFER_IDS, { now: NOW, deviceId: () => 'd' });
    assert.equal(result.corrected, 2);
    assert.equal(record.ideas.find((i) => i.id === 'idea-f').updatedAt, NOW);
    assert.equal(record.deletedItems.find((t) => t.id === builtIn.id).deletedAt, NOW);

    // An edit made after the import wins over both, as it would have without the faulty clock.
    const later = {
      ideas: [
        { ...builtIn, title: 'Revenue', updatedAt: NOW + 1000 },
        { id: 'idea-f', title: 'Corrigée', updatedAt: NOW + 1000 },
      ],
    };
    mergeBackupContent(record, later, TRANSFER_IDS, { now: NOW + 2000, deviceId: () => 'd' });
    assert.equal(record.ideas.find((i) => i.id === builtIn.id)?.title, 'Revenue');
    assert.equal(record.ideas.find((i) => i.id === 'idea-f').title, 'Corrigée');
  });

  it('says in the summary how many dates were brought back', () => {
    const table = [
      [{ added: 1, corrected: 0 }, 'Fusion terminée avec Quenda · 1 ajout.'],
      [{ added: 1, corrected: 1 }, 'Fusion terminée avec Quenda · 1 ajout · 1 date dans le futur ramenée à maintenant.'],
      [{ corrected: 3 }, 'Fusion terminée avec Quenda · aucune donnée plus récente à remplacer · 3 dates dans le futur ramenées à maintenant.'],
    ];
    for (const [counts, want] of table) assert.equal(mergeStatusLine('Quenda', counts), want);
  });
});
