// The photo store over its real queue, layout and bridge, with the browser's parts (decoding,
// IndexedDB, object URLs, the relay) stood in: what an import leaves behind file by file, what
// a variant costs to show, and what a deletion clears.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { createAppSync } from '../../web/js/lib/bridge/app-sync.js';
import { buildContent } from '../../web/js/lib/data/content.js';
import { b64urlEncode } from '../../web/js/lib/core/encoding.js';
import { createMediaClient } from '../../web/js/lib/photos/media-client.js';
import { epochOf, sealVariant } from '../../web/js/lib/photos/layout.js';
import { createQueue } from '../../web/js/lib/photos/queue.js';
import { MESSAGES, checkFile } from '../../web/js/lib/photos/rules.js';
import { createPhotoStore } from '../../web/js/lib/photos/store.js';
import { createStudio } from '../../web/js/lib/store/studio.js';
import { memoryStorage } from '../support/memory-storage.mjs';

const data = buildContent({ buildDate: '2026-03-10', access: {} });

// A device with a real store and bridge; `relay` maps "<id>:<variant>" to blobs like the relay.
function device({ relay = new Map(), key = randomBytes(32), veluneId = 'VL-TEST', failPut = false, refuse = false, sealer = null } = {}) {
  const storage = memoryStorage();
  const studio = createStudio({ data, storage, dispatch: () => {}, message: () => {}, syncApplying: () => false, onProfileChange: () => {} });
  studio.studioLoad();
  const bridge = createAppSync({ studio, storage, setApplying: () => {}, refreshViews: () => {}, updateProfileUI: () => {} });
  const dev = {
    storage,
    studio,
    bridge,
    relay,
    statuses: [],
    progress: [],
    added: [],
    urls: new Map(),
    revoked: [],
    gets: [],
    decrypts: 0,
    online: true,
    clock: 1760000000000,
  };
  // A record that cannot be stored is refused by the bridge.
  const shown = refuse ? { ...bridge, upsertPhoto: () => false } : bridge;
  dev.db = new Map();
  dev.putEpochs = [];
  const secrets = new Map([
    ['masterKey', b64urlEncode(key)],
    ['deviceToken', 'tok'],
  ]);
  dev.secrets = secrets;
  dev.core = {
    account: () => ({ veluneId, relayUrl: 'https://relais.example', revokedAt: dev.revokedAt }),
    secretGet: async (k) => secrets.get(k) ?? null,
    isUnlocked: () => true,
  };
  let n = 0;
  dev.store = createPhotoStore({
    core: dev.core,
    bridge: () => shown,
    media: () => ({
      isConfigured: () => true,
      put: async (id, variant, blob, keyEpoch) => {
        dev.putEpochs.push(keyEpoch);
        if (dev.hold) await dev.hold;
        if (dev.onPut) dev.onPut(`${id}:${variant}`);
        if (dev.refusal) throw dev.refusal;
        if (failPut) throw new Error('Envoi photo impossible (503)');
        relay.set(`${id}:${variant}`, blob);
      },
      get: async (id, variant) => {
        dev.gets.push(`${id}:${variant}`);
        return relay.get(`${id}:${variant}`) || null;
      },
      remove: async (id) => {
        for (const k of [...relay.keys()]) if (k.startsWith(`${id}:`)) relay.delete(k);
      },
    }),
    blobs: {
      put: async (id, variant, blob) => void dev.db.set(`${id}:${variant}`, blob),
      get: async (id, variant) => {
        if (dev.holdReads) await dev.holdReads;
        return dev.db.get(`${id}:${variant}`) || null;
      },
      removePhoto: async (id) => {
        for (const k of [...dev.db.keys()]) if (k.startsWith(`${id}:`)) dev.db.delete(k);
      },
    },
    sealer,
    preparer: {
      // The file's text stands for its pixels; "corrupt" cannot be decoded.
      async processFile(file) {
        checkFile(file);
        dev.onPage = (dev.onPage || 0) + 1;
        const text = await file.text();
        if (text === 'corrupt') throw new Error(MESSAGES.unreadable);
        const variant = (name) => ({ blob: new Blob([`${name}:${text}`], { type: 'image/webp' }), width: 4, height: 3, mime: 'image/webp' });
        return { display: variant('display'), thumb: variant('thumb'), capturedAt: '' };
      },
    },
    queue: createQueue(storage),
    urls: {
      create: (blob) => {
        dev.decrypts += 1;
        const url = `blob:${dev.urls.size}`;
        dev.urls.set(url, blob);
        return url;
      },
      revoke: (url) => dev.revoked.push(url),
    },
    online: () => dev.online,
    now: () => dev.clock,
    newId: () => `p${++n}`,
    log: { warn: () => {} },
    status: (text, tone) => dev.statuses.push(tone ? `${tone}: ${text}` : text),
    progress: (text) => dev.progress.push(text),
    onPhotoAdded: (id) => dev.added.push([id, dev.bridge.listPhotos().length]),
    attach: () => true,
    afterImport: () => dev.statuses.push('(redraw)'),
    afterDelete: () => {},
  });
  return dev;
}

const image = (text, name = 'a.jpg', type = 'image/jpeg') => new File([text], name, { type });

// Stands in for the photo worker: seals "<variant>!<text>" under the key and contexts it is given.
// "corrupt" and "element-only" are sent back to the page, "unencodable" is refused outright.
const workerSealer = (available = true) => ({
  available: () => available,
  async prepare(file, key, contexts, epoch = 0) {
    const text = await file.text();
    if (text === 'corrupt' || text === 'element-only') throw Object.assign(new Error(MESSAGES.unreadable), { fallback: true });
    if (text === 'unencodable') throw Object.assign(new Error(MESSAGES.notEncoded), { fallback: false });
    const out = {};
    for (const name of ['display', 'thumb']) {
      const plain = new TextEncoder().encode(`${name}!${text}`);
      const sealed = await sealVariant(key, plain, contexts[name], epoch);
      out[name] = { blob: new Blob([sealed], { type: 'application/octet-stream' }), width: 8, height: 6, mime: 'image/webp', size: plain.length };
    }
    return out;
  },
});

describe('photo store', () => {
  it('seals new photos under the current key, and again under it a photo that waited for its upload under an older one', async () => {
    for (const sealer of [null, workerSealer()]) {
      const dev = device({ sealer });
      dev.online = false;
      const [before] = await dev.store.importFiles([image('avant')]);
      dev.secrets.set('spaceKeys', JSON.stringify({ current: 1, keys: { 1: b64urlEncode(randomBytes(32)) } }));
      const [after] = await dev.store.importFiles([image('après')]);
      assert.equal(epochOf(new Uint8Array(await dev.db.get(`${before}:thumb`).arrayBuffer())), 0, 'sealed under the key of its time');
      assert.equal(epochOf(new Uint8Array(await dev.db.get(`${after}:thumb`).arrayBuffer())), 1);
      dev.online = true;
      await dev.store.flushPending();
      assert.deepEqual(dev.putEpochs, [1, 1, 1, 1]);
      for (const key of [`${before}:display`, `${before}:thumb`, `${after}:display`, `${after}:thumb`]) {
        assert.equal(epochOf(new Uint8Array(await dev.relay.get(key).arrayBuffer())), 1, key);
        assert.equal(dev.db.get(key), dev.relay.get(key), `${key}: kept here as sent`);
      }
      const shown = await dev.urls.get(await dev.store.objectUrl(before, 'thumb')).text();
      assert.equal(shown, sealer ? 'thumb!avant' : 'thumb:avant');
    }
  });

  it('seals photos in the worker, sends back to the page what the worker cannot decode, and refuses per file', async () => {
    const dev = device({ sealer: workerSealer() });
    const files = [
      image('one'),
      image('corrupt'),
      image('hello', 'notes.jpg', 'text/plain'),
      image('element-only'),
      image('unencodable'),
      image('two'),
    ];
    const ids = await dev.store.importFiles(files);
    assert.equal(ids.length, 3);
    assert.deepEqual(dev.statuses, [
      'Préparation de 6 photos…',
      "error: Ce format d'image n'est pas lisible sur cet appareil.",
      'error: Choisis une image.',
      'error: Impossible de préparer cette photo.',
      '(redraw)',
      '3 photos ajoutées.',
    ]);
    // Only the two files the worker sent back were prepared on the page.
    assert.equal(dev.onPage, 2);
    const shown = {};
    for (const id of ids) {
      const record = dev.bridge.getPhoto(id);
      shown[id] = await dev.urls.get(await dev.store.objectUrl(id, 'thumb')).text();
      assert.equal(record.thumbBytes, shown[id].length);
    }
    assert.deepEqual(Object.values(shown), ['thumb!one', 'thumb:element-only', 'thumb!two']);
    assert.equal(dev.bridge.getPhoto(ids[0]).width, 8);
  });

  it('prepares on the page alone when the browser has no worker that draws', async () => {
    const dev = device({ sealer: workerSealer(false) });
    const ids = await dev.store.importFiles([image('one'), image('corrupt')]);
    assert.equal(ids.length, 1);
    assert.equal(dev.onPage, 2);
    assert.equal(await dev.urls.get(await dev.store.objectUrl(ids[0], 'display')).text(), 'display:one');
  });

  it('imports file by file, skips the bad ones with their message and reports the count', async () => {
    const dev = device({ failPut: true });
    const ids = await dev.store.importFiles([image('one'), image('hello', 'notes.jpg', 'text/plain'), image('corrupt'), image('two')]);
    assert.deepEqual(ids, ['p1', 'p2']);
    assert.deepEqual(dev.statuses, [
      'Préparation de 4 photos…',
      'error: Choisis une image.',
      "error: Ce format d'image n'est pas lisible sur cet appareil.",
      '(redraw)',
      '2 photos ajoutées.',
    ]);
    // Each photo shows as soon as it is published, before the next file is read.
    assert.deepEqual(dev.added, [
      ['p1', 1],
      ['p2', 2],
    ]);
    const record = dev.bridge.getPhoto('p1');
    assert.equal(record.mime, 'image/webp');
    assert.equal(record.displayBytes, 'display:one'.length);
    assert.equal(record.exifStripped, true);
    assert.equal(record.createdBy, 'tavrin');
    // Stored encrypted only; uploads stay queued while the relay refuses them, and their
    // progress is a line of its own that the import's final line did not wait for.
    for (const blob of dev.db.values()) assert.ok(!(await blob.text()).includes('one') && !(await blob.text()).includes('two'));
    await dev.store.whenFlushed();
    assert.deepEqual(dev.progress, ['Envoi de 2 photos au relais…', "2 photos en attente d'envoi : nouvel essai bientôt."]);
    assert.deepEqual(
      createQueue(dev.storage)
        .read()
        .map((j) => `${j.photoId}:${j.variant}`),
      ['p1:display', 'p1:thumb', 'p2:display', 'p2:thumb'],
    );
    assert.deepEqual(await dev.store.importFiles([]), []);
  });

  it('decrypts each variant once, and fetches a missing one from the relay once', async () => {
    const relay = new Map();
    const key = randomBytes(32);
    const a = device({ relay, key });
    const [id] = await a.store.importFiles([image('quai')]);
    await a.store.whenFlushed();
    assert.deepEqual([...relay.keys()].sort(), [`${id}:display`, `${id}:thumb`]);
    assert.equal(a.progress.at(-1), 'Photos synchronisées.');

    // The partner: same space and key, metadata merged by sync, no variant yet.
    const b = device({ relay, key });
    b.bridge.applySnapshot(a.bridge.exportSnapshot(), 'Tavrin');
    const [u1, u2] = await Promise.all([b.store.objectUrl(id), b.store.objectUrl(id)]);
    assert.equal(u1, u2);
    assert.equal(await b.store.objectUrl(id, 'thumb'), u1);
    assert.equal(await b.urls.get(u1).text(), 'thumb:quai');
    assert.equal(b.urls.get(u1).type, 'image/webp');
    assert.deepEqual(b.gets, [`${id}:thumb`]);
    assert.equal(b.decrypts, 1);
    assert.ok(b.db.has(`${id}:thumb`), 'kept locally once downloaded');

    // Offline with nothing local: missing, no message, no request.
    b.online = false;
    assert.equal(await b.store.objectUrl(id, 'display'), '');
    assert.deepEqual(b.gets, [`${id}:thumb`]);
    assert.equal(await b.store.objectUrl('unknown'), '');
  });

  // What a view gives back while its thumbnail is still being read and decrypted, then what is held.
  for (const t of [
    { name: 'released while decrypting', steps: ['release'], answer: '', held: 0 },
    { name: 'released, then asked again before the end', steps: ['release', 'ask'], answer: 'url', held: 1 },
    { name: 'released twice', steps: ['release', 'release'], answer: '', held: 0 },
    { name: 'never released', steps: [], answer: 'url', held: 1 },
  ]) {
    it(`holds no object URL for a thumbnail ${t.name} unless a view still wants it`, async () => {
      const dev = device();
      const [id] = await dev.store.importFiles([image('loin')]);
      let letGo;
      dev.holdReads = new Promise((resolve) => (letGo = resolve));
      const first = dev.store.objectUrl(id);
      const later = [];
      for (const step of t.steps) {
        if (step === 'release') dev.store.release(id, 'thumb');
        else later.push(dev.store.objectUrl(id));
      }
      letGo();
      const answers = await Promise.all([first, ...later]);
      for (const answer of answers) {
        if (t.answer) assert.match(answer, /^blob:/);
        else assert.equal(answer, '');
      }
      const held = [...dev.urls.keys()].filter((url) => !dev.revoked.includes(url));
      assert.equal(held.length, t.held);
      assert.equal(dev.store.cachedCount(), t.held);
      // Whatever happened, the next ask shows the thumbnail, and giving it back revokes it.
      dev.holdReads = null;
      const again = await dev.store.objectUrl(id);
      assert.equal(await dev.urls.get(again).text(), 'thumb:loin');
      dev.store.release(id, 'thumb');
      assert.ok(dev.revoked.includes(again));
      assert.equal(dev.store.cachedCount(), 0);
    });
  }

  it('refuses a variant moved under another photo, and one from another space', async () => {
    const relay = new Map();
    const key = randomBytes(32);
    const a = device({ relay, key });
    const [p1, p2] = await a.store.importFiles([image('un'), image('deux')]);
    await a.store.whenFlushed();
    a.db.set(`${p2}:thumb`, a.db.get(`${p1}:thumb`));
    await assert.rejects(a.store.objectUrl(p2), /illisibles/);
    // Failures are not cached: the right bytes put back show at the next try.
    a.db.set(`${p2}:thumb`, relay.get(`${p2}:thumb`));
    assert.match(await a.store.objectUrl(p2), /^blob:/);

    const other = device({ relay, key, veluneId: 'VL-OTHER' });
    other.bridge.applySnapshot(a.bridge.exportSnapshot(), 'Tavrin');
    await assert.rejects(other.store.objectUrl(p1), /illisibles/);
    other.db.set(`${p1}:display`, new Blob([Uint8Array.of(2, ...new Uint8Array(40))]));
    await assert.rejects(other.store.objectUrl(p1, 'display'), { message: 'Photo chiffrée invalide.' });
  });

  it('deletes metadata, uses and cached images, keeping the encrypted copies 30 days for a restore; orphans lose their images', async () => {
    const relay = new Map();
    const dev = device({ relay });
    const [keep, gone] = await dev.store.importFiles([image('garde'), image('part')]);
    dev.studio.userContent.ideas.push({ id: 'i1', title: 'Phare', photoIds: [gone, keep], updatedAt: 1 });
    await dev.store.whenFlushed();
    const url = await dev.store.objectUrl(gone);
    const record = dev.bridge.getPhoto(gone);
    assert.equal(await dev.store.deletePhoto(gone), true);
    await dev.store.whenFlushed();
    assert.equal(dev.bridge.getPhoto(gone), null);
    assert.deepEqual(dev.studio.userContent.ideas.at(-1).photoIds, [keep]);
    const copies = (where) => [...where.keys()].filter((k) => k.startsWith(`${gone}:`)).sort();
    assert.deepEqual(copies(dev.db), [`${gone}:display`, `${gone}:thumb`]);
    assert.deepEqual(copies(relay), [`${gone}:display`, `${gone}:thumb`]);
    assert.deepEqual(dev.revoked, [url]);
    assert.deepEqual(createQueue(dev.storage).read(), []);
    assert.equal(await dev.store.deletePhoto(gone), false);

    // Brought back within the 30 days, it shows again from the copy kept here.
    dev.bridge.upsertPhoto(record);
    assert.match(await dev.store.objectUrl(gone), /^blob:/);
    assert.equal(await dev.store.deletePhoto(gone), true);
    const deletedAt = dev.studio.userContent.deletedItems.find((t) => t.kind === 'photo' && t.id === gone).deletedAt;
    const DAY = 24 * 60 * 60 * 1000;
    for (const [age, kept] of [
      [29 * DAY, true],
      [31 * DAY, false],
    ]) {
      dev.clock = deletedAt + age;
      await dev.store.purgeExpired();
      await dev.store.whenFlushed();
      assert.equal(copies(dev.db).length > 0, kept, `local copy after ${age / DAY} days`);
      assert.equal(copies(relay).length > 0, kept, `relay copy after ${age / DAY} days`);
    }
    assert.deepEqual(createQueue(dev.storage).read(), []);

    // The partner's deletion arrives by merge: the cached image goes, the encrypted records stay.
    const keepUrl = await dev.store.objectUrl(keep);
    const tombstone = { kind: 'photo', id: keep, deletedAt: 1760000000001, deletedBy: 'quenda' };
    const partnerPhoto = { ...dev.bridge.getPhoto(keep), id: 'p-partner' };
    dev.bridge.applySnapshot({ photos: [partnerPhoto], deletedItems: [tombstone] }, 'Quenda');
    assert.equal(dev.bridge.getPhoto(keep), null);
    dev.store.cleanupOrphans();
    assert.ok(dev.revoked.includes(keepUrl));
    assert.ok(dev.db.has(`${keep}:thumb`));
  });

  it('queues offline imports; a deletion leaves their uploads, so a restore finds the photo everywhere', async () => {
    const dev = device();
    dev.online = false;
    const [id] = await dev.store.importFiles([image('hors ligne')]);
    assert.equal(createQueue(dev.storage).read().length, 2);
    await dev.store.deletePhoto(id);
    await dev.store.whenFlushed();
    assert.equal(createQueue(dev.storage).read().length, 2);
    dev.online = true;
    await dev.store.flushPending();
    assert.deepEqual(createQueue(dev.storage).read(), []);
    assert.deepEqual([...dev.relay.keys()].sort(), [`${id}:display`, `${id}:thumb`]);
    assert.equal(dev.progress.at(-1), 'Photos synchronisées.');
  });

  it('a revoked device stops sending: at the relay’s refusal, and for good once it knows', async () => {
    const dev = device();
    dev.online = false;
    await dev.store.importFiles([image('un'), image('deux')]);
    await dev.store.whenFlushed();
    assert.equal(createQueue(dev.storage).read().length, 4);
    const tries = [];
    dev.refusal = Object.assign(new Error('Cet appareil a été révoqué.'), { revoked: true });
    dev.online = true;
    dev.onPut = (key) => tries.push(key);
    await dev.store.flushPending();
    assert.equal(tries.length, 1, 'the first refusal ends the flush');
    assert.equal(createQueue(dev.storage).read().length, 4, 'nothing is lost');
    dev.revokedAt = '2026-12-18T04:00:00.000Z';
    await dev.store.flushPending();
    assert.equal(tries.length, 1, 'nothing more is sent');
  });

  it('sends nothing of a photo whose record was refused', async () => {
    const dev = device({ refuse: true });
    assert.deepEqual(await dev.store.importFiles([image('refusée')]), []);
    await dev.store.whenFlushed();
    assert.deepEqual(createQueue(dev.storage).read(), []);
    assert.deepEqual([...dev.relay.keys()], []);
    assert.equal(dev.statuses.at(-1), 'Aucune photo ajoutée.');
  });

  it('uploads what an import queued while a flush was running, in the same round', async () => {
    const dev = device();
    let release;
    dev.hold = new Promise((resolve) => (release = resolve));
    const [first] = await dev.store.importFiles([image('un')]);
    // The first import's flush is held at the relay when the second import ends.
    const [second] = await dev.store.importFiles([image('deux')]);
    release();
    await dev.store.whenFlushed();
    assert.deepEqual([...dev.relay.keys()].sort(), [`${first}:display`, `${first}:thumb`, `${second}:display`, `${second}:thumb`].sort());
    assert.deepEqual(createQueue(dev.storage).read(), []);
  });
});

describe('media client', () => {
  const core = { account: () => ({ relayUrl: 'https://relais.example/' }), secretGet: async () => 'tok' };
  const never = () => new Promise(() => {});
  // A fetch that never answers, as a hanging relay, and gives up only when its signal aborts.
  const hanging = (seen) => (url, init) =>
    new Promise((resolve, reject) => {
      seen.push(init.signal);
      init.signal.addEventListener('abort', () => reject(new DOMException('aborted', 'AbortError')));
    });
  const answer = (status, body, { stuckBody = false } = {}) => ({
    ok: status >= 200 && status < 300,
    status,
    text: stuckBody ? never : async () => body,
    blob: stuckBody ? never : async () => new Blob([body]),
  });
  const limits = { PUT: 30, GET: 30, DELETE: 30 };
  const table = [
    { name: 'a relay that never answers', fetch: 'hang', want: { message: 'Le relais ne répond pas.', unreachable: true } },
    {
      name: 'an answer whose body never ends',
      fetch: () => answer(200, '', { stuckBody: true }),
      want: { message: 'Le relais ne répond pas.', unreachable: true },
    },
    {
      name: 'a relay that cannot be reached',
      fetch: () => Promise.reject(new TypeError('Failed to fetch')),
      want: { message: 'Failed to fetch', unreachable: true },
    },
    {
      name: 'a refusal of the relay',
      fetch: () => answer(503, '{"error":"Relais plein."}'),
      want: { message: 'Relais plein.', unreachable: undefined },
    },
  ];
  for (const t of table) {
    it(`fails every call in time on ${t.name}`, async () => {
      const signals = [];
      const client = createMediaClient({ core, limits, fetch: t.fetch === 'hang' ? hanging(signals) : t.fetch });
      for (const call of [() => client.put('p1', 'thumb', new Blob(['x'])), () => client.get('p1', 'thumb'), () => client.remove('p1')]) {
        const error = await call().then(
          () => null,
          (e) => e,
        );
        assert.ok(error, 'the call fails');
        assert.deepEqual({ message: error.message, unreachable: error.unreachable }, t.want);
      }
      // The request itself is cancelled, not only given up on.
      for (const signal of signals) assert.equal(signal.aborted, true);
    });
  }

  it('reads a missing variant as none and a success as the blob', async () => {
    const calls = [];
    const client = createMediaClient({
      core,
      limits,
      fetch: async (url, init) => {
        calls.push(`${init.method} ${url}`);
        return url.endsWith('/thumb') ? answer(404, '') : answer(200, 'chiffré');
      },
    });
    assert.equal(await client.get('p 1', 'thumb'), null);
    assert.equal(await (await client.get('p 1', 'display')).text(), 'chiffré');
    assert.deepEqual(calls, ['GET https://relais.example/v1/media/p%201/thumb', 'GET https://relais.example/v1/media/p%201/display']);
  });
});
