// A new space key at a revocation, through the real relay: A (the owner, on the host), B (Quenda, a
// plain site) and C (another Tavrin device, a plain site of its own browser profile). A revokes C
// while B is offline; A and B go on syncing both ways, photos included, B taking the new key when it
// comes back. C, with its own secrets and a copy of the relay's database taken afterwards, opens what
// was written before its revocation and nothing written after.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import path from 'node:path';
import { promisify } from 'node:util';
import { tempDir } from '../support/host.mjs';
import { RELAY, SITE_A, addIdea, pairCouple, settled, syncNow } from '../support/couple.mjs';
import { openManage } from '../support/manage-page.mjs';
import { drawImage, writeFiles } from '../support/photo-files.mjs';
import { closeManage, importFiles, openLibrary, records } from '../support/photo-page.mjs';
import { useSite } from '../support/site-fixture.mjs';
import { runCommand } from '../relay/relay-fixture.mjs';

const NEW_KEY = "Nouvelle clé du Velune : l'appareil retiré ne pourra rien lire de ce qui sera écrit à partir de maintenant.";
const run = promisify(execFile);
const ideaTitles = (page) => page.evaluate(() => (JSON.parse(localStorage.getItem('velune-user-content-v1'))?.ideas || []).map((i) => i.title));
const account = (page) => page.evaluate(() => window.VELUNE_CORE.account());

// Adds one photo from the library and, unless the device is offline, waits until both variants are
// on the relay.
async function addPhoto(page, name, { offline = false } = {}) {
  const file = writeFiles(tempDir('velune-keys-'), [[name, await drawImage(page, { width: 640, height: 480 })]]);
  const known = new Set((await records(page)).map((p) => p.id));
  await openLibrary(page);
  assert.equal(await importFiles(page, file), '1 photo ajoutée.');
  if (!offline) await uploaded(page);
  await closeManage(page);
  return (await records(page)).find((p) => !known.has(p.id));
}

const uploaded = (page) => page.waitForFunction(() => localStorage.getItem('velune-media-pending-v75') === '[]');

// Everything a device can try with the keys it holds: each key under every context a row or a
// variant could have been sealed with. Answers which opened.
function tryOpening(page, copy) {
  return page.evaluate(async ({ veluneId, snapshots, media }) => {
    const core = window.VELUNE_CORE;
    const held = JSON.parse((await core.secretGet('spaceKeys')) || '{"keys":{}}');
    const keys = [await core.secretGet('masterKey'), ...Object.values(held.keys)].map((k) => core.b64urlDecode(k));
    const opens = async (iv, sealed, contexts) => {
      for (const raw of keys) {
        const key = await crypto.subtle.importKey('raw', raw, 'AES-GCM', false, ['decrypt']);
        for (const context of contexts) {
          try {
            await crypto.subtle.decrypt({ name: 'AES-GCM', iv, additionalData: new TextEncoder().encode(context) }, key, sealed);
            return true;
          } catch {
            // Not this key or not this context.
          }
        }
      }
      return false;
    };
    const out = { snapshots: [], media: {} };
    for (const row of snapshots) {
      const envelope = JSON.parse(row.envelope);
      const base = `snapshot:${veluneId}`;
      out.snapshots.push(await opens(core.b64urlDecode(envelope.iv), core.b64urlDecode(envelope.ciphertext), [base, `${base}:${row.key_epoch}`]));
    }
    for (const item of media) {
      const bytes = new Uint8Array(item.hex.match(/../g).map((h) => parseInt(h, 16)));
      const start = bytes[0] === 2 ? 5 : 1;
      const epoch = bytes[0] === 2 ? new DataView(bytes.buffer).getUint32(1) : 0;
      const base = `media-v75:${veluneId}:${item.media_id}:${item.variant}`;
      out.media[`${item.media_id}:${item.variant}`] = await opens(bytes.subarray(start, start + 12), bytes.subarray(start + 12), [
        base,
        `${base}:${epoch}`,
      ]);
    }
    return out;
  }, copy);
}

describe('a new space key at each revocation', () => {
  const site = useSite({ couple: true });
  let a, b, c;

  before(async () => {
    a = await site.device(SITE_A, 'Tavrin');
    b = await site.device(site.world.site.url, 'Quenda');
    c = await site.device(site.world.site.url, 'Tavrin');
    await pairCouple(site.world, a, b);
    const { code } = await a.page.evaluate(() => window.VELUNE_SYNC.createInvitation('tavrin'));
    await c.page.evaluate(([url, k]) => window.VELUNE_SYNC.claimInvitation(url, k), [RELAY, code]);
  });

  it('the revoked device opens nothing written after its revocation; the others go on, photos included', async () => {
    const before = await addPhoto(a.page, 'avant.jpg');
    await addIdea(a.page, 'Avant la révocation');
    // Every device runs once, so each has published its keys and A has seen the others'.
    for (const device of [a, b, c, a]) assert.equal((await syncNow(device.page)).state, 'ok');
    assert.ok((await ideaTitles(c.page)).includes('Avant la révocation'));

    // B is away while A revokes C from the sharing panel.
    await b.context.setOffline(true);
    const cId = (await account(c.page)).deviceId;
    await openManage(a.page, 'velune');
    await a.page.click(`.velune74-device[data-device-id="${cId}"] [data-velune74-revoke]`);
    await a.page.locator('#velune74-revoke-box').getByRole('button', { name: 'Révoquer' }).click();
    await a.page.locator('#velune42-key-note', { hasText: NEW_KEY }).waitFor();
    assert.equal(await a.page.textContent('#velune42-key-note'), NEW_KEY);
    // For a person to look at, when VELUNE_SHOTS names a folder: the devices card at both widths.
    if (process.env.VELUNE_SHOTS) {
      for (const width of [390, 1280]) {
        await a.page.setViewportSize({ width, height: 900 });
        await a.page.locator('.velune74-card--devices').screenshot({ path: path.join(process.env.VELUNE_SHOTS, `new-key-note-${width}.png`) });
      }
    }
    await closeManage(a.page);

    // B, unaware, adds a photo: sealed under the only key it has, it waits for its upload.
    const offline = await addPhoto(b.page, 'hors-ligne.jpg', { offline: true });
    let since = new Date().toISOString();
    const after = await addPhoto(a.page, 'apres.jpg');
    await addIdea(a.page, 'Après la révocation');
    assert.equal((await settled(a.page, since)).state, 'ok');

    // B comes back: it takes the new key by itself, reads A's new writing and photo, and answers.
    await b.context.setOffline(false);
    assert.equal((await syncNow(b.page)).state, 'ok');
    assert.ok((await ideaTitles(b.page)).includes('Après la révocation'));
    assert.match(await b.page.evaluate((id) => window.VELUNE_PHOTOS.objectUrl(id, 'thumb'), after.id), /^blob:/);
    // Its photo leaves only once sealed again under the new key, and A sees it.
    await uploaded(b.page);
    assert.equal((await syncNow(a.page)).state, 'ok');
    assert.match(await a.page.evaluate((id) => window.VELUNE_PHOTOS.objectUrl(id, 'thumb'), offline.id), /^blob:/);
    since = new Date().toISOString();
    await addIdea(b.page, 'Réponse de Quenda');
    assert.equal((await settled(b.page, since)).state, 'ok');
    assert.equal((await syncNow(a.page)).state, 'ok');
    assert.ok((await ideaTitles(a.page)).includes('Réponse de Quenda'));

    // A full copy of the relay's database, as an operator's backup would hold it.
    const file = path.join(tempDir('velune-keys-copy-'), 'copie.sqlite3');
    await runCommand(site.world.relay.dataDir, 'backup', file);
    const query = async (sql) => JSON.parse((await run('sqlite3', ['-json', file, sql])).stdout || '[]');
    const copy = {
      veluneId: (await account(a.page)).veluneId,
      snapshots: await query('SELECT device_id, key_epoch, envelope FROM snapshots'),
      media: await query('SELECT media_id, variant, hex(bytes) AS hex FROM media'),
    };
    assert.deepEqual(
      copy.snapshots.map((r) => r.key_epoch),
      [1, 1],
      'A and B sealed again under the new key',
    );
    const opened = await tryOpening(c.page, copy);
    assert.deepEqual(opened.snapshots, [false, false]);
    assert.deepEqual(opened.media, {
      [`${before.id}:display`]: true,
      [`${before.id}:thumb`]: true,
      [`${after.id}:display`]: false,
      [`${after.id}:thumb`]: false,
      [`${offline.id}:display`]: false,
      [`${offline.id}:thumb`]: false,
    });
    // The same attempt on B, who holds the new key, opens everything: the copy is whole.
    const onB = await tryOpening(b.page, copy);
    assert.deepEqual(
      [onB.snapshots, Object.values(onB.media)],
      [
        [true, true],
        [true, true, true, true, true, true],
      ],
    );

    assert.equal((await syncNow(c.page)).state, 'revoked');
    for (const device of [a, b, c]) assert.deepEqual(device.page.errors, []);
  });
});
