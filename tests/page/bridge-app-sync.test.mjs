// The app sync bridge over a real store: copies on every read, photo operations, the device
// profile, and applying remote snapshots under the applying flag.
import { beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { buildContent } from '../../web/js/lib/data/content.js';
import { createStudio } from '../../web/js/lib/store/studio.js';
import { createAppSync, passedOverAtOnce } from '../../web/js/lib/bridge/app-sync.js';
import { memoryStorage } from '../support/memory-storage.mjs';

const data = buildContent({ buildDate: '2026-03-10', access: {} });
const CONTENT_KEY = 'velune-user-content-v1';
const CHOSEN_KEY = 'velune-profile-chosen-v1';

function setup(initial = {}) {
  const storage = memoryStorage(initial);
  const t = { storage, events: [], messages: [], refreshes: 0, profileUpdates: 0, applying: false, clock: 1_000_000 };
  t.studio = createStudio({
    data,
    storage,
    dispatch: (name, detail) => t.events.push({ name, detail, applyingNow: t.applying }),
    message: (text, tone) => t.messages.push([text, tone]),
    syncApplying: () => t.applying,
    now: () => t.clock,
    onProfileChange: () => {},
  });
  t.studio.studioLoad();
  t.bridge = createAppSync({
    studio: t.studio,
    storage,
    setApplying: (on) => {
      t.applying = on;
    },
    refreshViews: () => {
      t.refreshes += 1;
    },
    updateProfileUI: () => {
      t.profileUpdates += 1;
    },
    now: () => t.clock,
  });
  t.stored = () => JSON.parse(storage.getItem(CONTENT_KEY));
  return t;
}

describe('reads hand out copies', () => {
  let t;
  beforeEach(() => {
    t = setup();
    t.studio.userContent.photos.push({ id: 'p1', caption: 'Quai', variants: { thumb: { size: 10 } } });
  });

  it('exportSnapshot, listPhotos, getPhoto and findContent never expose the record', () => {
    const snapshot = t.bridge.exportSnapshot();
    assert.deepEqual(snapshot, t.studio.userContent);
    snapshot.ideas.length = 0;
    const photos = t.bridge.listPhotos();
    photos[0].caption = 'changé';
    const photo = t.bridge.getPhoto('p1');
    photo.variants.thumb.size = 99;
    const idea = t.bridge.findContent('idea', 'idea-default-0');
    idea.title = 'changé';
    assert.equal(t.studio.userContent.ideas.length, 6);
    assert.deepEqual(t.studio.userContent.photos[0], { id: 'p1', caption: 'Quai', variants: { thumb: { size: 10 } } });
    assert.notEqual(t.studio.userContent.ideas[0].title, 'changé');
    assert.deepEqual(t.events, []);
  });

  it('answers null or an empty list for what is not there', () => {
    assert.equal(t.bridge.getPhoto('nope'), null);
    assert.equal(t.bridge.findContent('idea', 'nope'), null);
    assert.equal(t.bridge.findContent('photo', 'p1'), null);
    assert.equal(t.bridge.findContent('profile', 'active'), null);
    delete t.studio.userContent.photos;
    assert.deepEqual(t.bridge.listPhotos(), []);
  });

  it('activeProfile follows the device choice first', () => {
    assert.equal(t.bridge.activeProfile(), 'tavrin');
    t.studio.userContent.profile = { active: 'quenda' };
    assert.equal(t.bridge.activeProfile(), 'quenda');
    t.storage.setItem(CHOSEN_KEY, 'tavrin');
    assert.equal(t.bridge.activeProfile(), 'tavrin');
  });
});

describe('photo operations', () => {
  let t;
  beforeEach(() => {
    t = setup({ [CHOSEN_KEY]: 'quenda' });
  });

  it('refuses entries without an id and changes nothing', () => {
    for (const bad of [undefined, null, 'p1', {}, { id: '' }, { id: null }]) assert.equal(t.bridge.upsertPhoto(bad), false);
    for (const bad of [undefined, null, '']) assert.equal(t.bridge.deletePhoto(bad), false);
    assert.deepEqual(t.events, []);
    assert.equal(t.storage.getItem(CONTENT_KEY), null);
  });

  it('adds, then updates by a shallow merge, and clears the photo tombstone', () => {
    t.studio.rememberDeletion('photo', 'p1');
    const meta = { id: 'p1', caption: 'Quai', width: 800, variants: { display: 'a', thumb: 'b' } };
    assert.equal(t.bridge.upsertPhoto(meta), true);
    meta.caption = 'changé après coup';
    assert.deepEqual(t.messages.at(-1), ['Photo ajoutée.', 'ok']);
    assert.equal(t.studio.userContent.photos[0].caption, 'Quai');
    assert.deepEqual(t.studio.userContent.deletedItems, []);

    assert.equal(t.bridge.upsertPhoto({ id: 'p1', caption: 'Gare', updatedAt: 7, updatedBy: 'quenda', variants: { thumb: 'c' } }), true);
    assert.deepEqual(t.messages.at(-1), ['Photo mise à jour.', 'ok']);
    assert.deepEqual(t.stored().photos, [{ id: 'p1', caption: 'Gare', width: 800, variants: { thumb: 'c' }, updatedAt: 7, updatedBy: 'quenda' }]);
    assert.deepEqual(
      t.events.map((e) => e.detail.source),
      ['local', 'local'],
    );
    assert.equal(t.refreshes, 0);
  });

  it('deletes a photo everywhere it is used, with one tombstone and fresh item times', () => {
    const r = t.studio.userContent;
    r.photos.push({ id: 'p1' }, { id: 'p2' });
    r.storyItems[0].photoIds = ['p1', 'p2'];
    r.storyItems[1].photoIds = ['p1'];
    r.calendar.push({ id: 'c1', title: 'Gare', photoIds: ['p1'], updatedAt: 5 });
    r.ideas[0].photoIds = ['p2'];
    t.studio.rememberDeletion('photo', 'p1');
    t.clock = 2_000_000;
    assert.equal(t.bridge.deletePhoto('p1'), true);
    const s = t.stored();
    assert.deepEqual(s.photos, [{ id: 'p2' }]);
    assert.deepEqual(
      [s.storyItems[0], s.storyItems[1], s.calendar[0]].map((i) => [i.photoIds, i.updatedAt, i.updatedBy]),
      [
        [['p2'], 2_000_000, 'quenda'],
        [[], 2_000_000, 'quenda'],
        [[], 2_000_000, 'quenda'],
      ],
    );
    assert.equal(s.ideas[0].updatedAt, undefined);
    assert.deepEqual(s.deletedItems, [{ kind: 'photo', id: 'p1', deletedAt: 2_000_000, deletedBy: 'quenda' }]);
    assert.deepEqual(t.messages.at(-1), ['Photo supprimée du Velune.', 'ok']);
    assert.equal(t.refreshes, 1);
  });

  it('records a tombstone for an id that no entry has', () => {
    assert.equal(t.bridge.deletePhoto('ghost'), true);
    assert.deepEqual(
      t.stored().deletedItems.map((d) => d.id),
      ['ghost'],
    );
  });

  it('keeps answering true when the storage is full', () => {
    t.storage.failWrites = true;
    assert.equal(t.bridge.upsertPhoto({ id: 'p9' }), true);
    assert.equal(t.studio.userContent.photos.at(-1).id, 'p9');
    assert.match(t.messages.at(-1)[0], /stockage local est plein/);
  });
});

describe('setDeviceProfile', () => {
  it('stores the device choice and the record profile, and refuses anything else', () => {
    const t = setup();
    for (const bad of ['Quenda', '', undefined, 'other']) assert.equal(t.bridge.setDeviceProfile(bad), false);
    assert.deepEqual(t.events, []);
    assert.equal(t.bridge.setDeviceProfile('quenda'), true);
    assert.equal(t.storage.getItem(CHOSEN_KEY), 'quenda');
    assert.deepEqual(t.stored().profile, { active: 'quenda' });
    assert.deepEqual(t.messages.at(-1), ['Profil de cet appareil : Quenda.', 'ok']);
    assert.equal(t.profileUpdates, 1);
  });
});

describe('applySnapshot', () => {
  let t;
  beforeEach(() => {
    t = setup();
  });

  it('refuses what is not a record, leaving the flag down and nothing written', () => {
    for (const bad of ['{"ideas":[]}', 42, undefined, null, [], true]) {
      assert.deepEqual(t.bridge.applySnapshot(bad, 'Quenda'), { ok: false });
    }
    assert.equal(t.applying, false);
    assert.deepEqual(t.events, []);
    assert.equal(t.storage.getItem(CONTENT_KEY), null);
  });

  it("brings a partner's far-future times back to now, so later local edits still win", () => {
    t.clock = Date.UTC(2026, 5, 1);
    const future = Date.UTC(2100, 0, 1);
    const builtIn = t.studio.userContent.ideas[0];
    t.bridge.applySnapshot({
      ideas: [{ id: 'idea-q', title: 'Du futur', updatedAt: future }],
      deletedItems: [{ kind: 'idea', id: builtIn.id, deletedAt: future, deletedBy: 'quenda' }],
    });
    const record = t.studio.userContent;
    assert.equal(record.ideas.find((i) => i.id === 'idea-q').updatedAt, t.clock);
    assert.equal(record.deletedItems.find((d) => d.id === builtIn.id).deletedAt, t.clock);
    t.clock += 1000;
    t.bridge.applySnapshot({ ideas: [{ ...builtIn, title: 'Revenue', updatedAt: t.clock }] });
    assert.equal(record.ideas.find((i) => i.id === builtIn.id)?.title, 'Revenue');
  });

  it('merges under the flag, keeps the local profile and device, and remembers the choice', () => {
    const other = setup({ [CHOSEN_KEY]: 'quenda', 'velune-device-id-v1': 'device-Q' });
    const remote = other.studio.userContent;
    remote.profile = { active: 'quenda' };
    remote.ideas[0] = { ...remote.ideas[0], title: 'Danser dans la cuisine', updatedAt: 50, updatedBy: 'quenda' };
    remote.ideas.push({ id: 'idea-q', title: 'Nouvelle', updatedAt: 60 });
    remote.storyItems = remote.storyItems.filter((s) => s.id !== 'story-default-1');
    remote.deletedItems.push({ kind: 'story', id: 'story-default-1', deletedAt: 40, deletedBy: 'quenda' });
    remote.hiddenCalendarBuiltIns.push('custody-rule');
    remote.photos.push({ id: 'p1', updatedAt: 3 });
    const deviceBefore = t.studio.userContent.sync.deviceId;
    t.clock = Date.UTC(2026, 5, 1);

    const outcome = t.bridge.applySnapshot(other.bridge.exportSnapshot(), 'Quenda');
    assert.deepEqual(outcome, { ok: true, stored: true, added: 2, updated: 1, deleted: 1 });
    assert.equal(t.applying, false);
    const s = t.stored();
    assert.deepEqual(s.profile, { active: 'tavrin' });
    assert.deepEqual(s.sync, { deviceId: deviceBefore, lastMergeAt: '2026-06-01T00:00:00.000Z' });
    assert.equal(t.storage.getItem(CHOSEN_KEY), 'tavrin');
    assert.equal(s.ideas[0].title, 'Danser dans la cuisine');
    assert.ok(!s.storyItems.some((i) => i.id === 'story-default-1'));
    assert.deepEqual(s.hiddenCalendarBuiltIns, ['custody-rule']);
    assert.deepEqual(s.photos, [{ id: 'p1', updatedAt: 3 }]);
    assert.equal(t.events.length, 1);
    assert.equal(t.events[0].detail.source, 'sync');
    assert.deepEqual(t.messages.at(-1), ['Synchronisé avec Quenda.', 'ok']);
    assert.deepEqual([t.refreshes, t.profileUpdates], [1, 1]);

    // Later changes on this device are local again.
    t.bridge.upsertPhoto({ id: 'p2' });
    assert.equal(t.events.at(-1).detail.source, 'local');
  });

  it('names "un autre appareil" by default', () => {
    t.bridge.applySnapshot({});
    assert.deepEqual(t.messages.at(-1), ['Synchronisé avec un autre appareil.', 'ok']);
  });

  it('merges the legacy lists of an older snapshot', () => {
    const outcome = t.bridge.applySnapshot({ words: [{ text: 'Vieux mot' }], books: [{ title: 'Vieux livre' }] }, 'Tavrin');
    assert.deepEqual(outcome, { ok: true, stored: true, added: 2, updated: 0, deleted: 0 });
    assert.equal(t.studio.userContent.wordSets.at(-1).id, 'word-legacy-0');
    assert.equal(t.studio.userContent.bookSets.at(-1).id, 'book-legacy-0');
  });

  it('carries the deletion of the last item of a kind: an empty list still applies its tombstones', () => {
    // The partner deleted its only idea: its list is empty, its tombstone newer than our copy.
    const tombs = [{ kind: 'idea', id: 'idea-default-0', deletedAt: 9, deletedBy: 'quenda' }];
    const edited = { id: 'idea-default-1', updatedAt: 50 };
    const later = [{ kind: 'idea', id: 'idea-default-1', deletedAt: 20, deletedBy: 'quenda' }];
    t.studio.userContent.ideas[1] = { ...t.studio.userContent.ideas[1], ...edited };
    const outcome = t.bridge.applySnapshot({ ideas: [], deletedItems: [...tombs, ...later] }, 'Quenda');
    assert.deepEqual(outcome, { ok: true, stored: true, added: 0, updated: 0, deleted: 1 });
    assert.equal(t.studio.userContent.ideas.length, 5);
    assert.ok(!t.studio.userContent.ideas.some((i) => i.id === 'idea-default-0'));
    assert.ok(
      t.studio.userContent.ideas.some((i) => i.id === 'idea-default-1'),
      'an edit newer than the deletion stays',
    );
    const again = t.bridge.applySnapshot({ ideas: [{ id: 'idea-q', updatedAt: 10 }] }, 'Quenda');
    assert.deepEqual(again, { ok: true, stored: true, added: 1, updated: 0, deleted: 0 });
  });

  it('shares nothing with the caller’s snapshot', () => {
    const snapshot = { ideas: [{ id: 'idea-q', title: 'avant', updatedAt: 10 }] };
    t.bridge.applySnapshot(snapshot, 'Quenda');
    snapshot.ideas[0].title = 'après';
    assert.equal(t.studio.userContent.ideas.at(-1).title, 'avant');
  });

  it('lowers the flag when a step throws, and lets the error reach the caller', () => {
    const failing = createAppSync({
      studio: t.studio,
      storage: t.storage,
      setApplying: (on) => {
        t.applying = on;
      },
      refreshViews: () => {
        throw new Error('vue cassée');
      },
      updateProfileUI: () => {},
      now: () => t.clock,
    });
    assert.throws(() => failing.applySnapshot({ ideas: [{ id: 'x', updatedAt: 1 }] }), /vue cassée/);
    assert.equal(t.applying, false);
    assert.equal(t.events[0].detail.source, 'sync');
  });

  it('marks a device that never chose a profile as having chosen', () => {
    assert.equal(t.storage.getItem(CHOSEN_KEY), null);
    t.bridge.applySnapshot({ profile: { active: 'quenda' } }, 'Quenda');
    assert.equal(t.storage.getItem(CHOSEN_KEY), 'tavrin');
  });
});

describe('partner versions that lost to ours', () => {
  it('are said to be made at once only when neither side had seen the other', () => {
    const iso = (ms) => new Date(ms).toISOString();
    const ours = (at, by = 'tavrin') => ({ id: 'x', text: 'nous', updatedAt: at, updatedBy: by });
    const theirs = (at, by = 'quenda') => ({ id: 'x', text: 'elle', updatedAt: at, updatedBy: by });
    const cases = [
      ['both made after the last merges', theirs(5000), ours(6000), iso(1000), iso(1000), true],
      ['no merge on either side yet', theirs(5000), ours(6000), '', '', true],
      ['theirs a stale copy this device had merged', theirs(500), ours(6000), iso(1000), iso(1000), false],
      ['ours already merged by the partner', theirs(5000), ours(6000), iso(1000), iso(7000), false],
      ['theirs made by this profile', theirs(5000, 'tavrin'), ours(6000), iso(1000), iso(1000), false],
      ['ours made by the partner', theirs(5000), ours(6000, 'quenda'), iso(1000), iso(1000), false],
    ];
    for (const [name, item, kept, ownLastMergeAt, partnerLastMergeAt, atOnce] of cases) {
      const found = passedOverAtOnce([{ kind: 'idea', item, kept }], { profile: 'tavrin', ownLastMergeAt, partnerLastMergeAt });
      assert.equal(found.length === 1, atOnce, name);
    }
  });
});
