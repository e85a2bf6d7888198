// The photo queue: identities kept once, deletions replacing a photo's uploads, and what one flush
// leaves behind for every outcome of its jobs.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { QUEUE_KEY, createFlusher, createQueue } from '../../web/js/lib/photos/queue.js';
import { memoryStorage } from '../support/memory-storage.mjs';

const up = (photoId, variant) => ({ op: 'upload', photoId, variant });
const del = (photoId) => ({ op: 'delete', photoId });

describe('photo queue', () => {
  it('keeps one job per identity and lets a deletion replace every job of its photo', () => {
    const storage = memoryStorage();
    const q = createQueue(storage);
    q.queueUpload('a', 'display');
    q.queueUpload('a', 'thumb');
    q.queueUpload('a', 'display');
    q.queueUpload('b', 'display');
    assert.deepEqual(q.read(), [up('a', 'display'), up('a', 'thumb'), up('b', 'display')]);
    q.queueDelete('a');
    assert.deepEqual(q.read(), [up('b', 'display'), del('a')]);
    q.queueDelete('a');
    assert.deepEqual(q.read(), [up('b', 'display'), del('a')]);
    // A saved queue with repeats (written by hand or an older page) is read as it is, saved without them.
    q.save([up('c', 'thumb'), up('c', 'thumb'), del('c'), del('c')]);
    assert.deepEqual(JSON.parse(storage.getItem(QUEUE_KEY)), [up('c', 'thumb'), del('c')]);
  });

  it('reads a missing, unreadable or foreign value as an empty queue and drops malformed jobs', () => {
    const table = [
      [null, []],
      ['not json', []],
      ['{"op":"upload"}', []],
      [
        JSON.stringify([up('a', 'thumb'), { op: 'upload', photoId: 'b' }, { op: 'zip', photoId: 'c' }, del(''), 7, del('d')]),
        [up('a', 'thumb'), del('d')],
      ],
    ];
    for (const [value, want] of table) {
      const storage = memoryStorage(value === null ? {} : { [QUEUE_KEY]: value });
      assert.deepEqual(createQueue(storage).read(), want, String(value));
    }
  });
});

// A relay stand-in whose answers are set per job; `during` runs once in the middle of the flush.
// `unreachable` jobs fail as a relay out of reach does (network error or time limit).
function world({ failing = [], unreachable = [], local = ['a:display', 'a:thumb', 'b:display', 'b:thumb'], ready = true, during } = {}) {
  const storage = memoryStorage();
  const queue = createQueue(storage);
  const w = { queue, sent: [], statuses: [], storage };
  const maybeFail = async (label) => {
    if (during && w.sent.length === 0) await during(queue);
    w.sent.push(label);
    if (failing.includes(label)) throw new Error('Erreur relais 503');
    if (unreachable.includes(label)) throw Object.assign(new Error('Le relais ne répond pas.'), { unreachable: true });
  };
  w.flusher = createFlusher({
    queue,
    ready: () => ready,
    readVariant: async (id, variant) => (local.includes(`${id}:${variant}`) ? new Blob([`${id}:${variant}`]) : null),
    put: (id, variant) => maybeFail(`put ${id}:${variant}`),
    remove: (id) => maybeFail(`delete ${id}`),
    progress: (text) => w.statuses.push(text),
  });
  return w;
}

describe('one flush of the photo queue', () => {
  const start = [up('a', 'display'), up('a', 'thumb'), up('b', 'display'), del('c')];
  const sending = 'Envoi de 2 photos au relais…';
  const table = [
    { name: 'every job done', want: [], sent: 4, status: [sending, 'Photos synchronisées.'] },
    {
      name: 'relay refuses one upload',
      failing: ['put a:thumb'],
      want: [up('a', 'thumb')],
      sent: 4,
      status: [sending, "1 photo en attente d'envoi : nouvel essai bientôt."],
    },
    {
      name: 'relay refusing every job',
      failing: ['put a:display', 'put a:thumb', 'put b:display', 'delete c'],
      want: start,
      sent: 4,
      status: [sending, "2 photos en attente d'envoi : nouvel essai bientôt."],
    },
    {
      name: 'relay out of reach: the flush stops at the first job and keeps them all',
      unreachable: ['put a:display'],
      want: start,
      sent: 1,
      status: [sending, "2 photos en attente d'envoi : nouvel essai bientôt."],
    },
    {
      name: 'a variant gone from this device counts as done',
      local: ['a:display', 'b:display'],
      want: [],
      sent: 3,
      status: [sending, 'Photos synchronisées.'],
    },
    {
      name: 'jobs queued meanwhile come after the failed ones',
      failing: ['delete c'],
      during: (q) => q.queueUpload('d', 'display'),
      want: [del('c'), up('d', 'display')],
      sent: 4,
      status: [sending, 'Suppression en attente du relais : nouvel essai bientôt.'],
    },
    {
      name: 'a deletion made meanwhile replaces the failed uploads of its photo',
      failing: ['put a:display', 'put a:thumb'],
      during: (q) => q.queueDelete('a'),
      want: [del('a')],
      sent: 4,
      status: [sending, "1 photo en attente d'envoi : nouvel essai bientôt."],
    },
  ];
  for (const t of table) {
    it(t.name, async () => {
      const w = world(t);
      w.queue.save(start);
      const result = await w.flusher.flush();
      assert.equal(result.ran, true);
      assert.deepEqual(w.queue.read(), t.want);
      assert.equal(w.sent.length, t.sent);
      assert.deepEqual(w.statuses, t.status);
    });
  }

  it('does nothing while not ready, and never runs twice at once', async () => {
    const idle = world({ ready: false });
    idle.queue.save(start);
    assert.deepEqual(await idle.flusher.flush(), { ran: false, done: 0, failed: 0 });
    assert.deepEqual(idle.sent, []);

    let release;
    const gate = new Promise((r) => (release = r));
    const w = world({ during: () => gate });
    w.queue.save(start);
    const first = w.flusher.flush();
    const second = await w.flusher.flush();
    assert.equal(second.ran, false);
    release();
    assert.equal((await first).done, 4);
    assert.equal(w.flusher.isRunning(), false);
    // An empty queue flushes without claiming anything was synchronised.
    assert.deepEqual((await w.flusher.flush()).done, 0);
    assert.deepEqual(w.statuses, ['Envoi de 2 photos au relais…', 'Photos synchronisées.']);
  });
});
