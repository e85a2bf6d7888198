import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createAccountStore } from '../../web/js/lib/core/account.js';
import { deriveBrowserKey, openSecret, sealSecret } from '../../web/js/lib/core/browser-secrets.js';
import { b64urlDecode, sha256Text } from '../../web/js/lib/core/encoding.js';
import { createIdentity, veluneIdFrom } from '../../web/js/lib/core/identity.js';
import { createSecretStore } from '../../web/js/lib/core/secret-store.js';
import { STRONGHOLD_PASSWORD_PREFIX } from '../../web/js/lib/core/settings.js';
import { memoryStorage } from '../support/memory-storage.mjs';
import { createTauriDouble } from '../support/tauri-double.mjs';

const WEB = { enabled: false, platform: 'web' };
const TAURI = { enabled: true, platform: 'android' };

function browserStore(storage, deviceId = 'device-a') {
  return createSecretStore({ native: WEB, storage, deviceId: () => deviceId });
}

describe('browser back end', () => {
  it('derives with PBKDF2-SHA256 at 310 000 iterations and seals each value apart', async () => {
    const storage = memoryStorage();
    const store = browserStore(storage);
    await assert.rejects(store.secretGet('masterKey'), { message: "Le coffre n'est pas déverrouillé." });
    await assert.rejects(store.secretSet('masterKey', 'x'), { message: "Le coffre n'est pas déverrouillé." });
    await store.secretRemove('masterKey'); // nothing to do while locked
    assert.deepEqual(await store.openVault('mimosa'), { secure: false });
    assert.equal(store.isUnlocked(), true);
    assert.equal(store.isSecure(), false);
    assert.equal(await store.secretGet('masterKey'), null);
    await store.secretSet('masterKey', 'clé-maîtresse');
    await store.secretSet('deviceToken', 'clé-maîtresse');
    const map = JSON.parse(storage.getItem('velune-dev-secrets-v74'));
    assert.deepEqual(Object.keys(map).sort(), ['deviceToken', 'masterKey']);
    assert.notEqual(map.masterKey, map.deviceToken, 'fresh IV per value');
    assert.equal(JSON.stringify(map).includes('clé'), false, 'nothing in the clear');
    assert.equal(b64urlDecode(map.masterKey.split('.')[1]).length, 12);
    assert.equal(await store.secretGet('masterKey'), 'clé-maîtresse');

    // The same password on the same device opens it again after a reload.
    const reloaded = browserStore(storage);
    await reloaded.openVault('mimosa');
    assert.equal(await reloaded.secretGet('masterKey'), 'clé-maîtresse');
    await reloaded.secretRemove('masterKey');
    assert.equal(await reloaded.secretGet('masterKey'), null);
    assert.equal(await reloaded.secretGet('deviceToken'), 'clé-maîtresse');
  });

  it('reads a value sealed under another password or device id as absent', async () => {
    const storage = memoryStorage();
    const first = browserStore(storage, 'device-a');
    await first.openVault('mimosa');
    await first.secretSet('masterKey', 'secret');
    for (const [password, device] of [
      ['Mimosa', 'device-a'],
      ['mimosa', 'device-b'],
    ]) {
      const other = browserStore(storage, device);
      await other.openVault(password);
      assert.equal(await other.secretGet('masterKey'), null, `${password}/${device}`);
    }
    storage.setItem('velune-dev-secrets-v74', '{cassé');
    assert.equal(await first.secretGet('masterKey'), null);
    await first.secretSet('deviceToken', 't');
    assert.equal(await first.secretGet('deviceToken'), 't', 'an unreadable map counts as empty');
  });

  it('binds a sealed value to its key name', async () => {
    const key = await deriveBrowserKey('p', 'd', 1000);
    const sealed = await sealSecret(key, 'masterKey', 'v');
    assert.equal(await openSecret(key, 'masterKey', sealed), 'v');
    await assert.rejects(openSecret(key, 'deviceToken', sealed));
  });
});

describe('Stronghold back end', () => {
  it('opens the vault file with the derived password, creating the client once', async () => {
    const tauri = createTauriDouble();
    const store = createSecretStore({ native: TAURI, tauri: tauri.globals, storage: memoryStorage(), deviceId: () => 'dev-1' });
    assert.deepEqual(await store.openVault('mimosa'), { secure: true });
    assert.equal(store.isSecure(), true);
    assert.deepEqual(tauri.calls.slice(0, 3), [
      ['load', '/home/quenda/.local/share/velune/velune-v74.hold'],
      ['loadClient', 'velune'],
      ['createClient', 'velune'],
    ]);
    await store.secretSet('masterKey', 'clé');
    assert.equal(await store.secretGet('masterKey'), 'clé');
    assert.equal(await store.secretGet('deviceToken'), null);
    const file = tauri.files.get('/home/quenda/.local/share/velune/velune-v74.hold');
    assert.equal(file.password, await sha256Text(`${STRONGHOLD_PASSWORD_PREFIX}mimosa|dev-1`));

    // A new page finds the saved client and value.
    const again = createSecretStore({ native: TAURI, tauri: tauri.globals, storage: memoryStorage(), deviceId: () => 'dev-1' });
    await again.openVault('mimosa');
    assert.equal(tauri.calls.filter(([c]) => c === 'createClient').length, 1);
    assert.equal(await again.secretGet('masterKey'), 'clé');
    await again.secretRemove('masterKey');
    const third = createSecretStore({ native: TAURI, tauri: tauri.globals, storage: memoryStorage(), deviceId: () => 'dev-1' });
    await third.openVault('mimosa');
    assert.equal(await third.secretGet('masterKey'), null, 'removal was saved');
  });

  it('fails to open with another device id and stays locked', async () => {
    const tauri = createTauriDouble();
    const first = createSecretStore({ native: TAURI, tauri: tauri.globals, storage: memoryStorage(), deviceId: () => 'dev-1' });
    await first.openVault('mimosa');
    await first.secretSet('masterKey', 'clé');
    const other = createSecretStore({ native: TAURI, tauri: tauri.globals, storage: memoryStorage(), deviceId: () => 'dev-2' });
    await assert.rejects(other.openVault('mimosa'), /invalid password/);
    assert.equal(other.isUnlocked(), false);
  });

  it('falls back to the browser back end when the shell lacks the plugin', async () => {
    const store = createSecretStore({
      native: TAURI,
      tauri: { path: { appDataDir: async () => '/x' } },
      storage: memoryStorage(),
      deviceId: () => 'd',
    });
    assert.deepEqual(await store.openVault('p'), { secure: false });
  });
});

describe('host vault back end', () => {
  // Recorded requests and scripted answers stand in for the host here; the browser tests
  // exercise the real one.
  function fakeHost(answers) {
    const requests = [];
    const fetch = async (url, init) => {
      requests.push({ url, ...init });
      const [status, body] = answers.shift();
      return new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
    };
    return { fetch, requests };
  }
  const HOST = { platform: 'windows', secure: true, session: 'jeton', version: '0.8.1' };

  it('posts the password with the session and maps the answers', async () => {
    const host = fakeHost([
      [200, { ok: true }],
      [404, { error: 'Absent.' }],
      [200, { value: 'v' }],
      [200, { ok: true }],
      [200, {}],
    ]);
    const store = createSecretStore({ windowsHost: HOST, native: { enabled: true }, fetch: host.fetch, storage: memoryStorage() });
    assert.deepEqual(await store.openVault(undefined), { secure: true, host: 'windows-dpapi' });
    assert.equal(host.requests[0].url, '/__vl/v1/vault/open');
    assert.equal(host.requests[0].method, 'POST');
    assert.deepEqual(host.requests[0].headers, { 'X-Velune-Session': 'jeton', 'Content-Type': 'application/json' });
    assert.equal(host.requests[0].body, '{"password":""}');
    assert.equal(await store.secretGet('a/b c'), null);
    assert.equal(host.requests[1].url, '/__vl/v1/secret/a%2Fb%20c');
    assert.equal(await store.secretGet('masterKey'), 'v');
    await store.secretSet('masterKey', 12);
    assert.equal(host.requests[3].method, 'PUT');
    assert.equal(host.requests[3].body, '{"value":"12"}');
    await store.secretRemove('masterKey');
    assert.equal(host.requests[4].method, 'DELETE');
    // Already unlocked: answers at once without asking the host.
    assert.deepEqual(await store.openVault('autre'), { secure: true });
    assert.equal(host.requests.length, 5);
  });

  it('throws the host message, or its own when the answer has none', async () => {
    const cases = [
      [[403, { error: 'Mot de passe du coffre incorrect.' }], 'Mot de passe du coffre incorrect.'],
      [[500, 'pas du json'], "Impossible d'ouvrir le coffre Windows."],
    ];
    for (const [answer, message] of cases) {
      const host = fakeHost([answer]);
      const store = createSecretStore({ windowsHost: HOST, fetch: host.fetch, storage: memoryStorage() });
      await assert.rejects(store.openVault('x'), { message });
      assert.equal(store.isUnlocked(), false);
    }
    const host = fakeHost([
      [200, {}],
      [403, { error: 'Déchiffrement Windows impossible.' }],
      [500, ''],
      [500, {}],
    ]);
    const store = createSecretStore({ windowsHost: HOST, fetch: host.fetch, storage: memoryStorage() });
    await store.openVault('x');
    await assert.rejects(store.secretGet('k'), { message: 'Déchiffrement Windows impossible.' });
    await assert.rejects(store.secretGet('k'), { message: 'Lecture du coffre Windows impossible.' });
    await assert.rejects(store.secretSet('k', 'v'), { message: 'Écriture du coffre Windows impossible.' });
  });
});

describe('store kind', () => {
  // What the identity card names while the store is still shut after a reload: the back end the
  // first unlock will open, never a guess from whether one is open.
  it('names the back end before any unlock, as the unlock chooses it', async () => {
    const tauri = createTauriDouble();
    const HOST = { platform: 'windows', secure: true, session: 'jeton' };
    const cases = [
      [{ windowsHost: HOST, native: TAURI, tauri: tauri.globals }, 'host'],
      [{ windowsHost: { ...HOST, secure: false }, native: TAURI, tauri: tauri.globals }, 'stronghold'],
      [{ native: TAURI, tauri: {} }, 'browser'],
      [{ native: WEB, tauri: tauri.globals }, 'browser'],
    ];
    for (const [env, kind] of cases) {
      const store = createSecretStore({ ...env, storage: memoryStorage(), deviceId: () => 'dev-1', browserIterations: 1000 });
      assert.equal(store.storeKind(), kind);
      assert.equal(store.isUnlocked(), false);
    }
    const stronghold = createSecretStore({ native: TAURI, tauri: tauri.globals, storage: memoryStorage(), deviceId: () => 'dev-1' });
    await stronghold.openVault('mimosa');
    assert.deepEqual([stronghold.storeKind(), stronghold.isSecure()], ['stronghold', true]);
  });
});

describe('identity', () => {
  function setup(platform = 'windows') {
    const storage = memoryStorage();
    const events = [];
    const accounts = createAccountStore({ storage, dispatch: (n, d) => events.push([n, d]), platform: () => platform });
    const secrets = browserStore(storage, 'unused');
    const identity = createIdentity(accounts, secrets, storage, () => new Date('2026-12-15T10:00:00Z'));
    return { storage, events, accounts, secrets, identity };
  }

  it('creates the owner once, as Tavrin, with the secrets and a matching veluneId', async () => {
    const t = setup();
    await assert.rejects(t.identity.createOwner(), { message: "Ouvre d'abord le Velune." });
    await t.secrets.openVault('mimosa');
    const record = await t.identity.createOwner();
    assert.equal(record.memberId, 'tavrin');
    assert.equal(record.role, 'owner');
    assert.equal(record.deviceLabel, 'PC Windows');
    assert.equal(record.deviceId, t.storage.getItem('velune-device-id-v1'));
    assert.equal(record.initializedAt, '2026-12-15T10:00:00.000Z');
    assert.deepEqual([record.version, record.relayUrl, record.lastSyncAt, record.syncCursor], [1, '', '', 0]);
    const masterKey = await t.secrets.secretGet('masterKey');
    assert.match(masterKey, /^[A-Za-z0-9_-]{43}$/);
    assert.match(await t.secrets.secretGet('deviceToken'), /^[A-Za-z0-9_-]{43}$/);
    assert.equal(record.veluneId, await veluneIdFrom(b64urlDecode(masterKey)));
    assert.match(record.veluneId, /^VL-[A-Z0-9_-]{12}$/);
    assert.equal(t.storage.getItem('velune-profile-chosen-v1'), 'tavrin');
    assert.deepEqual(t.events, [['velune:account-changed', record]]);
    assert.deepEqual(await t.identity.createOwner(), record, 'an existing account is returned unchanged');
    assert.equal(t.events.length, 1);
  });

  it('accepts a joined identity, replacing any earlier one', async () => {
    const t = setup('ios');
    await t.secrets.openVault('mimosa');
    await assert.rejects(t.identity.acceptJoinedIdentity({ masterKey: 'm', deviceToken: 't', veluneId: 'VL-X' }), {
      message: 'Invitation incomplète.',
    });
    await assert.rejects(t.identity.acceptJoinedIdentity(null), { message: 'Invitation incomplète.' });
    await t.identity.createOwner();
    const record = await t.identity.acceptJoinedIdentity({
      masterKey: 'mk',
      deviceToken: 'dt',
      veluneId: 'VL-ABCDEFGHIJKL',
      memberId: 'quenda',
      deviceId: 'choisi-par-tavrin',
      relayUrl: 'https://relais.exemple.fr',
    });
    assert.equal(record.role, 'member');
    assert.equal(record.deviceId, 'choisi-par-tavrin');
    assert.notEqual(t.storage.getItem('velune-device-id-v1'), 'choisi-par-tavrin');
    assert.equal(record.deviceLabel, 'iPhone / iPad');
    assert.equal(record.relayUrl, 'https://relais.exemple.fr');
    assert.equal(await t.secrets.secretGet('masterKey'), 'mk');
    assert.equal(t.storage.getItem('velune-profile-chosen-v1'), 'quenda');
    assert.deepEqual(t.accounts.account(), record);
  });

  it('reads the account defensively and patches only an existing one', () => {
    const t = setup('web');
    assert.equal(t.accounts.patchAccount({ syncCursor: 3 }), null);
    for (const bad of ['{cassé', '[]', 'null', '"x"']) {
      t.storage.setItem('velune-account-v74', bad);
      assert.equal(t.accounts.account(), null, bad);
    }
    t.accounts.saveAccount({ version: 1, syncCursor: 0, relayUrl: '' });
    assert.deepEqual(t.accounts.patchAccount({ syncCursor: 9 }), { version: 1, syncCursor: 9, relayUrl: '' });
    assert.equal(t.accounts.defaultDeviceLabel(), 'Navigateur');
    const labels = ['windows', 'macos', 'android', 'ios', 'web', undefined, 'linux'].map((p) =>
      createAccountStore({ storage: memoryStorage(), dispatch() {}, platform: () => p }).defaultDeviceLabel(),
    );
    assert.deepEqual(labels, ['PC Windows', 'Mac', 'Android', 'iPhone / iPad', 'Navigateur', 'Appareil', 'Appareil']);
  });

  it('names a device by its browser and system when the user agent tells them', () => {
    const cases = [
      ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Safari/537.36 Edg/131.0', 'Edge · Windows'],
      ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Safari/537.36', 'Chrome · Windows'],
      [
        'Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1',
        'Safari · iPhone',
      ],
      ['Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0 Mobile Safari/537.36', 'Chrome · Android'],
      ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14.5; rv:128.0) Gecko/20100101 Firefox/128.0', 'Firefox · macOS'],
      ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) HeadlessChrome/131.0 Safari/537.36', 'Chrome · Linux'],
    ];
    for (const [agent, want] of cases) {
      const store = createAccountStore({ storage: memoryStorage(), dispatch() {}, platform: () => 'windows', userAgent: () => agent });
      assert.equal(store.defaultDeviceLabel(), want, agent);
    }
    const unknown = createAccountStore({ storage: memoryStorage(), dispatch() {}, platform: () => 'windows', userAgent: () => 'curl/8' });
    assert.equal(unknown.defaultDeviceLabel(), 'PC Windows', 'an unknown agent keeps the platform name');
  });
});
