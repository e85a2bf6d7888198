// The merge benchmark's workload, run alike in node and (bundled) in Chromium: records of n
// items, an incoming side sharing 20 % of the ids (half of them newer), and 2 000 tombstones.
import { buildContent } from '../../web/js/lib/data/content.js';
import { createStudio } from '../../web/js/lib/store/studio.js';
import { createAppSync } from '../../web/js/lib/bridge/app-sync.js';
import { mergeCollection } from '../../web/js/lib/merge/merge.js';

const KEYS = ['storyItems', 'wordSets', 'bookTextSets', 'calendar', 'bookSets', 'giftSets', 'ideas'];
const KINDS = ['story', 'word', 'bookText', 'calendar', 'book', 'gift', 'idea'];
export const TOMBSTONES = 2000;
export const OVERLAP = 0.2;

function item(id, at) {
  return {
    id,
    title: `Élément ${id}`,
    text: 'Une phrase assez longue pour ressembler à un vrai texte du Velune.',
    createdAt: at,
    updatedAt: at,
    updatedBy: 'tavrin',
  };
}

// Local and incoming lists of one collection, and tombstones of that kind.
export function collectionPair(n, kind = 'idea') {
  const shared = Math.round(n * OVERLAP);
  const local = [];
  const incoming = [];
  for (let i = 0; i < n; i += 1) local.push(item(`l-${i}`, 1000 + i));
  for (let i = 0; i < shared; i += 1) incoming.push(item(`l-${i}`, i % 2 ? 5000 + i : 10));
  for (let i = shared; i < n; i += 1) incoming.push(item(`r-${i}`, 2000 + i));
  const tombstones = [];
  for (let i = 0; i < TOMBSTONES; i += 1) {
    const id = i % 2 ? `l-${n - 1 - i}` : `gone-${i}`;
    tombstones.push({ kind, id, deletedAt: 3000 + i, deletedBy: 'quenda' });
  }
  return { local, incoming, tombstones };
}

// Two whole records of n items each, spread over the seven collections.
export function recordPair(data, n) {
  const studio = createStudio({ data, storage: memoryStorage(), dispatch() {}, message() {}, syncApplying: () => false, onProfileChange() {} });
  const base = studio.studioLoad();
  const local = JSON.parse(JSON.stringify(base));
  const remote = JSON.parse(JSON.stringify(base));
  const per = Math.ceil(n / KEYS.length);
  KEYS.forEach((key, k) => {
    const pair = collectionPair(per, KINDS[k]);
    local[key] = pair.local.map((it) => ({ ...it, id: `${key}-${it.id}` }));
    remote[key] = pair.incoming.map((it) => ({ ...it, id: `${key}-${it.id}` }));
    remote.deletedItems.push(...pair.tombstones.slice(0, Math.ceil(TOMBSTONES / KEYS.length)).map((t) => ({ ...t, id: `${key}-${t.id}` })));
  });
  return { local, remote };
}

export function memoryStorage() {
  const map = new Map();
  return { getItem: (k) => (map.has(k) ? map.get(k) : null), setItem: (k, v) => map.set(k, String(v)), removeItem: (k) => map.delete(k) };
}

export function buildData() {
  return buildContent({ buildDate: '2026-03-10', access: {} });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// One untimed run first, so the first timed one does not pay for compilation.
function timeRuns(runs, prepare, run) {
  run(prepare());
  const times = [];
  for (let i = 0; i < runs; i += 1) {
    const input = prepare();
    const t0 = performance.now();
    run(input);
    times.push(performance.now() - t0);
  }
  return median(times);
}

// Median milliseconds per merge, beside a baseline: one JSON round trip of the same data, the
// deep copy every snapshot costs anyway.
export function runBench(sizes = [1000, 10000], runs = 9) {
  const data = buildData();
  const out = [];
  for (const n of sizes) {
    const pair = collectionPair(n);
    const collection = timeRuns(
      runs,
      () => ({ record: { deletedItems: pair.tombstones.map((t) => ({ ...t })) }, local: pair.local.slice(), incoming: pair.incoming }),
      ({ record, local, incoming }) => mergeCollection(record, local, incoming, 'idea'),
    );
    const collectionBase = timeRuns(
      runs,
      () => pair,
      (p) => JSON.parse(JSON.stringify([p.local, p.incoming])),
    );

    const records = recordPair(data, n);
    const localText = JSON.stringify(records.local);
    const snapshot = timeRuns(
      runs,
      () => {
        const storage = memoryStorage();
        storage.setItem('velune-user-content-v1', localText);
        storage.setItem('velune-profile-chosen-v1', 'tavrin');
        let applying = false;
        const studio = createStudio({ data, storage, dispatch() {}, message() {}, syncApplying: () => applying, onProfileChange() {} });
        studio.studioLoad();
        return createAppSync({
          studio,
          storage,
          setApplying: (on) => {
            applying = on;
          },
          refreshViews() {},
          updateProfileUI() {},
        });
      },
      (bridge) => bridge.applySnapshot(records.remote, 'Quenda'),
    );
    const snapshotBase = timeRuns(
      runs,
      () => records,
      (r) => JSON.parse(JSON.stringify([r.local, r.remote])),
    );
    out.push({ n, collection, collectionBase, snapshot, snapshotBase });
  }
  return out;
}
