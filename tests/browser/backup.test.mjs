// Backups in Chromium against the real host: export of the full and of a calendar-only
// selection, a round trip into a second browser context (the partner's device), importing the
// same file twice, bad files, and the app sync bridge's applySnapshot.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { manageTab, openManage, stored, storedText, text, waitToast } from '../support/manage-page.mjs';
import { CHOSEN_KEY, useSite } from '../support/site-fixture.mjs';
import { defaultIdeas } from '../../web/js/lib/store/defaults.js';

const todayIso = () => {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

async function exportBackup(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Exporter', exact: true }).click()]);
  return { name: download.suggestedFilename(), backup: JSON.parse(fs.readFileSync(await download.path(), 'utf8')) };
}

async function importText(page, body, name = 'sauvegarde.json') {
  await page.getByLabel('Fusionner').setInputFiles({ name, mimeType: 'application/json', buffer: Buffer.from(body) });
}

async function onlyCategories(page, categories) {
  await page.getByRole('button', { name: 'Aucun', exact: true }).click();
  for (const c of categories) await page.check(`[data-transfer-category="${c}"]`);
}

const status = (page) => text(page, '#manage-transfer-status');

describe('backups', () => {
  const site = useSite();
  let data;
  const openSite = (options = {}) => site.open({ acceptDownloads: true, ...options });

  before(async () => {
    data = await site.data();
  });

  // Tavrin's device: one idea of his own, one built-in idea deleted, the custody rule hidden.
  function tavrinRecord() {
    const ideas = defaultIdeas(data).filter((i) => i.id !== 'idea-default-1');
    ideas.push({
      id: 'idea-tavrin',
      icon: '✦',
      title: 'Danser dans la cuisine',
      text: '',
      rhythm: 'Le samedi',
      tone: 'custom',
      builtIn: false,
      createdAt: 1_700_000_000_000,
      updatedAt: 1_700_000_000_000,
      createdBy: 'tavrin',
      updatedBy: 'tavrin',
    });
    return {
      ideas,
      calendar: [
        {
          id: 'cal-tavrin',
          title: 'Concert',
          startDate: '2026-06-01',
          endDate: '2026-06-01',
          scheduleMode: 'single',
          kind: 'couple',
          group: 'couple',
          allDay: true,
          updatedAt: 1_700_000_000_000,
        },
      ],
      hiddenCalendarBuiltIns: ['custody-rule'],
      deletedItems: [
        { kind: 'idea', id: 'idea-default-1', deletedAt: 1_700_000_000_001, deletedBy: 'tavrin' },
        { kind: 'calendar', id: 'cal-old', deletedAt: 5, deletedBy: 'tavrin' },
        { kind: 'photo', id: 'photo-old', deletedAt: 5, deletedBy: 'tavrin' },
      ],
    };
  }

  it('exports everything, or only the calendar, into a named backup file', async () => {
    const page = await openSite({ record: tavrinRecord() });
    await openManage(page, 'sync');
    const before = await page.evaluate(() => window.VELUNE_APP_SYNC.exportSnapshot());

    const full = await exportBackup(page);
    await waitToast(page, 'Sauvegarde de Tavrin exportée.');
    assert.equal(full.name, `velune-tavrin-complet-${todayIso()}.json`);
    assert.deepEqual(Object.keys(full.backup), ['app', 'version', 'exportedAt', 'sourceProfile', 'sourceDevice', 'selection', 'content']);
    assert.equal(full.backup.app, 'Velune');
    assert.equal(full.backup.version, 3);
    assert.match(full.backup.exportedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    assert.deepEqual(full.backup.sourceProfile, { id: 'tavrin', name: 'Tavrin' });
    assert.equal(full.backup.sourceDevice, before.sync.deviceId);
    assert.deepEqual(full.backup.selection, ['story', 'word', 'bookText', 'calendar', 'book', 'gift', 'idea']);
    assert.deepEqual(full.backup.content.ideas, before.ideas);
    assert.deepEqual(
      full.backup.content.deletedItems.map((t) => t.id),
      ['idea-default-1', 'cal-old'],
    );

    await onlyCategories(page, ['calendar']);
    assert.equal(await status(page), '1 catégorie sélectionnée.');
    const calendar = await exportBackup(page);
    assert.equal(calendar.name, `velune-tavrin-selection-${todayIso()}.json`);
    assert.deepEqual(calendar.backup.selection, ['calendar']);
    assert.deepEqual(calendar.backup.content, {
      calendar: before.calendar,
      hiddenCalendarBuiltIns: ['custody-rule'],
      deletedItems: [{ kind: 'calendar', id: 'cal-old', deletedAt: 5, deletedBy: 'tavrin' }],
    });

    await page.getByRole('button', { name: 'Aucun', exact: true }).click();
    assert.equal(await status(page), 'Aucune catégorie sélectionnée.');
    await page.getByRole('button', { name: 'Exporter', exact: true }).click();
    await waitToast(page, 'Choisis au moins une catégorie à exporter.');
    await page.check('[data-transfer-category="idea"]');
    await page.check('[data-transfer-category="book"]');
    assert.equal(await status(page), '2 catégories sélectionnées.');
    await page.getByRole('button', { name: 'Tout', exact: true }).click();
    assert.equal(await status(page), 'Toutes les catégories sont sélectionnées.');
    assert.deepEqual(await page.evaluate(() => window.VELUNE_APP_SYNC.exportSnapshot()), before);
  });

  it('merges a backup into the partner’s device, and again with nothing newer', async () => {
    const tavrin = await openSite({ record: tavrinRecord() });
    await openManage(tavrin, 'sync');
    const { backup } = await exportBackup(tavrin);

    const quenda = await openSite({ profile: 'quenda', events: ['velune:content-persist'] });
    await openManage(quenda, 'sync');
    const body = JSON.stringify(backup, null, 2);
    await importText(quenda, body);
    await waitToast(quenda, 'Sauvegarde Tavrin fusionnée.');
    assert.equal(await status(quenda), 'Fusion terminée avec Tavrin · 2 ajouts · 1 suppression synchronisée.');
    const merged = await stored(quenda);
    assert.deepEqual(
      merged.ideas.map((i) => i.id),
      ['idea-default-0', 'idea-default-2', 'idea-default-3', 'idea-default-4', 'idea-default-5', 'idea-tavrin'],
    );
    assert.deepEqual(
      merged.calendar.map((c) => c.id),
      ['cal-tavrin'],
    );
    assert.deepEqual(merged.hiddenCalendarBuiltIns, ['custody-rule']);
    // The import never takes the other device's profile.
    assert.equal(await quenda.evaluate(() => window.VELUNE_APP_SYNC.activeProfile()), 'quenda');
    assert.ok(Date.now() - Date.parse(merged.sync.lastMergeAt) < 60_000);
    assert.deepEqual(
      merged.deletedItems.map((t) => `${t.kind}:${t.id}`),
      ['idea:idea-default-1', 'calendar:cal-old'],
    );
    const events = await quenda.evaluate(() => window.__events);
    assert.deepEqual(
      events.map((e) => e.detail.source),
      ['local'],
    );
    // The panel redrew: the partner's idea is listed, the hidden date is not.
    await manageTab(quenda, 'content').click();
    assert.equal(await quenda.locator('.manage-item__title', { hasText: 'Danser dans la cuisine' }).count(), 1);
    assert.equal(await quenda.locator('[data-calendar-builtin-delete="custody-rule"]').count(), 0);

    await manageTab(quenda, 'sync').click();
    await quenda.evaluate(() => (document.getElementById('manage-transfer-status').textContent = ''));
    await importText(quenda, body);
    await quenda.waitForFunction(() => document.getElementById('manage-transfer-status').textContent !== '');
    assert.equal(await status(quenda), 'Fusion terminée avec Tavrin · aucune donnée plus récente à remplacer.');
    const again = await stored(quenda);
    assert.notEqual(again.sync.lastMergeAt, merged.sync.lastMergeAt);
    assert.deepEqual({ ...again, sync: null }, { ...merged, sync: null });
    assert.deepEqual(quenda.errors, []);
  });

  it('refuses bad files without writing, and takes a bare record from an unnamed source', async () => {
    const page = await openSite();
    await openManage(page, 'sync');
    // A first write, so "not written" compares against a stored record.
    await page.click('.manage-profile-choices [data-profile-id="tavrin"]');
    const written = await storedText(page);
    assert.ok(written);

    const cases = [
      ['pas du json {', "Ce fichier n'est pas une sauvegarde valide."],
      ['[1, 2, 3]', "Ce fichier n'est pas une sauvegarde valide."],
      [
        '{"app":"Velune","content":{"photos":[{"id":"p"}],"profile":{"active":"quenda"}}}',
        'La sauvegarde ne contient aucune des catégories sélectionnées.',
      ],
      [
        '{"content":{"deletedItems":[{"kind":"idea","deletedAt":1},{"id":"x","deletedAt":1}]}}',
        'La sauvegarde ne contient aucune des catégories sélectionnées.',
      ],
    ];
    for (const [body, message] of cases) {
      await page.evaluate(() => (document.getElementById('content-toast').textContent = ''));
      await importText(page, body);
      await waitToast(page, message);
      assert.equal(await storedText(page), written, body);
    }
    await onlyCategories(page, ['book']);
    await importText(page, '{"content":{"ideas":[{"id":"x","updatedAt":1}]}}');
    await waitToast(page, 'La sauvegarde ne contient aucune des catégories sélectionnées.');
    await page.getByRole('button', { name: 'Aucun', exact: true }).click();
    await importText(page, '{"content":{"ideas":[{"id":"x","updatedAt":1}]}}');
    await waitToast(page, 'Choisis au moins une catégorie avant de fusionner.');
    assert.equal(await storedText(page), written);

    await page.getByRole('button', { name: 'Tout', exact: true }).click();
    await importText(page, JSON.stringify({ ideas: [{ id: 'idea-bare', title: 'Sans nom', updatedAt: 3 }], profile: { active: 'quenda' } }));
    await waitToast(page, "Sauvegarde l'autre sauvegarde fusionnée.");
    assert.equal(await status(page), "Fusion terminée avec l'autre sauvegarde · 1 ajout.");
    const record = await stored(page);
    assert.equal(record.ideas.at(-1).id, 'idea-bare');
    assert.deepEqual(record.profile, { active: 'tavrin' });

    // A file from a clock far ahead: its date is brought back to now, and the summary says so.
    const beforeImport = Date.now();
    await importText(page, JSON.stringify({ ideas: [{ id: 'idea-future', title: 'Du futur', updatedAt: Date.UTC(2100, 0, 1) }] }));
    const corrected = "Fusion terminée avec l'autre sauvegarde · 1 ajout · 1 date dans le futur ramenée à maintenant.";
    await page.waitForFunction((want) => document.getElementById('manage-transfer-status').textContent === want, corrected);
    const future = (await stored(page)).ideas.find((i) => i.id === 'idea-future');
    assert.ok(future.updatedAt >= beforeImport && future.updatedAt <= Date.now(), String(future.updatedAt));
  });

  it('applySnapshot refuses what is not a record and merges another device’s snapshot as sync', async () => {
    const page = await openSite({ events: ['velune:content-persist'] });
    const refused = await page.evaluate(() => {
      const bridge = window.VELUNE_APP_SYNC;
      return [bridge.applySnapshot('{"ideas":[]}', 'Quenda'), bridge.applySnapshot(42), bridge.applySnapshot(), window.VELUNE_SYNC_APPLYING];
    });
    assert.deepEqual(refused, [{ ok: false }, { ok: false }, { ok: false }, false]);
    assert.deepEqual(await page.evaluate(() => window.__events), []);

    const other = await openSite({
      profile: 'quenda',
      record: { profile: { active: 'quenda' }, ideas: [{ id: 'idea-q', title: 'Lire à voix haute', updatedAt: 10, updatedBy: 'quenda' }] },
    });
    const snapshot = await other.evaluate(() => window.VELUNE_APP_SYNC.exportSnapshot());
    assert.equal(snapshot.profile.active, 'quenda');

    const outcome = await page.evaluate((s) => {
      const sources = [];
      const during = [];
      window.addEventListener('velune:content-persist', (e) => {
        sources.push(e.detail.source);
        during.push(window.VELUNE_SYNC_APPLYING);
      });
      const result = window.VELUNE_APP_SYNC.applySnapshot(s, 'Quenda');
      return { result, sources, during, after: window.VELUNE_SYNC_APPLYING, profile: window.VELUNE_APP_SYNC.activeProfile() };
    }, snapshot);
    assert.deepEqual(outcome, {
      result: { ok: true, stored: true, added: 1, updated: 0, deleted: 0 },
      sources: ['sync'],
      during: [true],
      after: false,
      profile: 'tavrin',
    });
    await waitToast(page, 'Synchronisé avec Quenda.');
    const record = await stored(page);
    assert.deepEqual(record.profile, { active: 'tavrin' });
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), CHOSEN_KEY), 'tavrin');
    assert.equal(record.ideas.at(-1).id, 'idea-q');
    assert.equal(await text(page, '#header-profile-name'), 'Tavrin');
    // The panel counts the merged idea at once.
    assert.equal(await text(page, '#manage-count-ideas'), '7');
  });
});
