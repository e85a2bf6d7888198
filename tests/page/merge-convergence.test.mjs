// Convergence: two devices with random histories of adds, edits, deletions, restores, hidden
// built-in dates and photo changes hold the same content after merging both ways through the
// bridge. Fixed seeds, bounded histories.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { buildContent } from '../../web/js/lib/data/content.js';
import { createStudio } from '../../web/js/lib/store/studio.js';
import { createAppSync } from '../../web/js/lib/bridge/app-sync.js';
import { restoreDefaultsInRecord } from '../../web/js/lib/manage/restore.js';
import { memoryStorage } from '../support/memory-storage.mjs';

const data = buildContent({ buildDate: '2026-03-10', access: {} });
const KINDS = {
  story: 'storyItems',
  word: 'wordSets',
  bookText: 'bookTextSets',
  calendar: 'calendar',
  book: 'bookSets',
  gift: 'giftSets',
  idea: 'ideas',
};
const HIDDEN_KEYS = ['custody-rule', 'work-2026-03-11', 'zoneb-2025-10-18', 'holiday-2026-12-25'];
const SEEDS = 150;
const MAX_STEPS = 60;

// mulberry32: small, fast and the same everywhere.
function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// Both devices start from the same record. Each collection holds one anchor item that no step
// deletes: an empty incoming list is deliberately never applied, so a collection emptied on one
// side would keep the other side's copies until items of that kind travel again.
function baseRecord() {
  const studio = createStudio({ data, storage: memoryStorage(), dispatch() {}, message() {}, syncApplying: () => false, onProfileChange() {} });
  const record = studio.studioLoad();
  for (const [kind, key] of Object.entries(KINDS)) record[key].push({ id: `anchor-${kind}`, title: 'ancre', createdAt: 1, updatedAt: 1 });
  record.photos.push({ id: 'anchor-photo', updatedAt: 1 });
  return JSON.stringify(record);
}

function device(name, base, clock) {
  const storage = memoryStorage({ 'velune-user-content-v1': base, 'velune-profile-chosen-v1': name === 'A' ? 'tavrin' : 'quenda' });
  let applying = false;
  const studio = createStudio({ data, storage, dispatch() {}, message() {}, syncApplying: () => applying, now: () => clock.t, onProfileChange() {} });
  studio.studioLoad();
  const bridge = createAppSync({
    studio,
    storage,
    setApplying: (on) => {
      applying = on;
    },
    refreshViews() {},
    updateProfileUI() {},
    now: () => clock.t,
  });
  return { name, studio, bridge, serial: 0 };
}

const pick = (random, list) => list[Math.floor(random() * list.length)];

// One step of a device's history. Edits and photo deletions take a fresh time on the shared
// clock, so two versions of one item never share a time; content deletions may share the time
// of the latest edit anywhere, which the rule settles in favour of the deletion.
function step(random, dev, clock) {
  const r = dev.studio.userContent;
  const kind = pick(random, Object.keys(KINDS));
  const key = KINDS[kind];
  const photoIds = r.photos.map((p) => p.id);
  const roll = random();
  if (roll < 0.22) {
    clock.t += 1;
    dev.serial += 1;
    r[key].push({
      id: `${dev.name}-${dev.serial}`,
      title: `ajout ${dev.serial}`,
      createdAt: clock.t,
      updatedAt: clock.t,
      updatedBy: dev.studio.activeProfileId(),
    });
  } else if (roll < 0.44 && r[key].length) {
    clock.t += 1;
    const at = Math.floor(random() * r[key].length);
    const item = { ...r[key][at], title: `édité ${clock.t}`, updatedAt: clock.t, updatedBy: dev.studio.activeProfileId() };
    if (random() < 0.3 && photoIds.length) item.photoIds = [pick(random, photoIds)];
    r[key][at] = item;
    dev.studio.clearDeletion(kind, item.id);
  } else if (roll < 0.62) {
    const victims = r[key].filter((i) => !String(i.id).startsWith('anchor-'));
    if (!victims.length) return;
    clock.t += random() < 0.5 ? 0 : 1;
    const victim = pick(random, victims);
    r[key] = r[key].filter((i) => i.id !== victim.id);
    dev.studio.rememberDeletion(kind, victim.id);
  } else if (roll < 0.68) {
    restoreDefaultsInRecord(r, data, random() < 0.3 ? 'all' : kind);
  } else if (roll < 0.76) {
    dev.studio.calendarBuiltinHide(pick(random, HIDDEN_KEYS));
  } else if (roll < 0.84) {
    clock.t += 1;
    dev.serial += 1;
    const id = random() < 0.5 && photoIds.length ? pick(random, photoIds) : `photo-${dev.name}-${dev.serial}`;
    dev.bridge.upsertPhoto({ id, caption: `légende ${clock.t}`, updatedAt: clock.t });
  } else if (roll < 0.9) {
    const victims = photoIds.filter((id) => id !== 'anchor-photo');
    if (!victims.length) return;
    clock.t += 1;
    dev.bridge.deletePhoto(pick(random, victims));
  } else {
    // A sync in the middle of the histories, one way.
    const [from, to] = random() < 0.5 ? [dev.other, dev] : [dev, dev.other];
    to.bridge.applySnapshot(from.bridge.exportSnapshot(), from.name);
  }
}

// Content as order-free maps: the merge keeps each side's own order.
function content(record) {
  const out = {};
  for (const key of [...Object.values(KINDS), 'photos']) {
    out[key] = Object.fromEntries(record[key].map((item) => [item.id, item]));
    assert.equal(Object.keys(out[key]).length, record[key].length, `duplicate ids in ${key}`);
  }
  out.hidden = [...record.hiddenCalendarBuiltIns].sort();
  return out;
}

describe('merge convergence', () => {
  it(`two devices converge after merging both ways (${SEEDS} seeded histories)`, () => {
    const base = baseRecord();
    for (let seed = 1; seed <= SEEDS; seed += 1) {
      const random = rng(seed);
      const clock = { t: 1000 };
      const a = device('A', base, clock);
      const b = device('B', base, clock);
      a.other = b;
      b.other = a;
      const steps = 10 + Math.floor(random() * (MAX_STEPS - 10));
      for (let i = 0; i < steps; i += 1) step(random, random() < 0.5 ? a : b, clock);

      a.bridge.applySnapshot(b.bridge.exportSnapshot(), 'B');
      b.bridge.applySnapshot(a.bridge.exportSnapshot(), 'A');
      assert.deepEqual(content(a.studio.userContent), content(b.studio.userContent), `seed ${seed}`);

      // Nothing a tombstone covers survives unless it is newer than the deletion.
      for (const t of a.studio.userContent.deletedItems) {
        const key = t.kind === 'photo' ? 'photos' : KINDS[t.kind];
        const alive = a.studio.userContent[key].find((i) => i.id === t.id);
        if (alive) assert.ok((alive.updatedAt || alive.createdAt || 0) > t.deletedAt, `seed ${seed}: ${t.kind} ${t.id}`);
      }
    }
  });

  it('a restored built-in item falls again to the other device’s older tombstone', () => {
    const base = baseRecord();
    const clock = { t: 5000 };
    const a = device('A', base, clock);
    const b = device('B', base, clock);
    a.studio.userContent.ideas = a.studio.userContent.ideas.filter((i) => i.id !== 'idea-default-2');
    a.studio.rememberDeletion('idea', 'idea-default-2');
    b.bridge.applySnapshot(a.bridge.exportSnapshot(), 'A');
    restoreDefaultsInRecord(b.studio.userContent, data, 'idea');
    assert.ok(b.studio.userContent.ideas.some((i) => i.id === 'idea-default-2'));
    b.bridge.applySnapshot(a.bridge.exportSnapshot(), 'A');
    assert.ok(!b.studio.userContent.ideas.some((i) => i.id === 'idea-default-2'));
  });
});
