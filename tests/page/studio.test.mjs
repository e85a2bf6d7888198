import { describe, it, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { buildContent } from '../../web/js/lib/data/content.js';
import { STORAGE_FULL_MESSAGE, createStudio } from '../../web/js/lib/store/studio.js';
import { itemTime, tombstoneTime } from '../../web/js/lib/store/tombstones.js';
import { profileName } from '../../web/js/lib/store/profiles.js';
import { memoryStorage } from '../support/memory-storage.mjs';
import { STORAGE_REFUSED_MESSAGE, pageStorage } from '../../web/js/lib/core/page-storage.js';

const data = buildContent({ buildDate: '2026-12-15', access: {} });

function setup(initial = {}) {
  const storage = memoryStorage(initial);
  const events = [];
  const messages = [];
  const env = {
    data,
    storage,
    dispatch: (name, detail) => events.push({ name, detail }),
    message: (text, tone) => messages.push([text, tone]),
    syncApplying: () => false,
    now: () => 1000,
    profileChanges: 0,
    onProfileChange() {
      env.profileChanges += 1;
    },
  };
  const studio = createStudio(env);
  studio.studioLoad();
  return { studio, storage, events, messages, env };
}

describe('studioPersist', () => {
  let t;
  beforeEach(() => {
    t = setup();
  });

  it('writes the whole record, shows the message and raises a deep copy', () => {
    t.studio.userContent.ideas.push({ id: 'mine', title: 'Pique-nique' });
    assert.equal(t.studio.studioPersist(), true);
    assert.deepEqual(JSON.parse(t.storage.getItem('velune-user-content-v1')), t.studio.userContent);
    assert.deepEqual(t.messages, [['Ajout enregistré.', 'ok']]);
    assert.equal(t.events.length, 1);
    const { name, detail } = t.events[0];
    assert.equal(name, 'velune:content-persist');
    assert.deepEqual(Object.keys(detail), ['snapshot', 'source', 'profile', 'at']);
    assert.equal(detail.source, 'local');
    assert.equal(detail.profile, 'tavrin');
    assert.equal(detail.at, 1000);
    assert.deepEqual(detail.snapshot, t.studio.userContent);
    detail.snapshot.ideas.length = 0;
    assert.notEqual(t.studio.userContent.ideas.length, 0, 'the snapshot is a copy');
  });

  it('marks writes made while a remote snapshot is applied as sync', () => {
    t.env.syncApplying = () => true;
    t.studio.studioPersist('Synchronisé.');
    assert.equal(t.events[0].detail.source, 'sync');
  });

  it('keeps a change made during a full quota and stores it with the next write', () => {
    t.storage.failWrites = true;
    t.studio.userContent.ideas.push({ id: 'first' });
    assert.equal(t.studio.studioPersist(), false);
    assert.deepEqual(t.messages.at(-1), [STORAGE_FULL_MESSAGE, 'error']);
    assert.equal(t.events.length, 0, 'no event for a failed write');
    assert.equal(t.storage.getItem('velune-user-content-v1'), null);
    t.storage.failWrites = false;
    t.studio.userContent.ideas.push({ id: 'second' });
    assert.equal(t.studio.studioPersist(), true);
    const stored = JSON.parse(t.storage.getItem('velune-user-content-v1'));
    assert.deepEqual(
      stored.ideas.slice(-2).map((i) => i.id),
      ['first', 'second'],
    );
  });

  it('says that nothing can be saved when the browser refuses storage, and keeps the page working', () => {
    const win = {};
    Object.defineProperty(win, 'localStorage', {
      get() {
        throw new Error('SecurityError: access denied for this document');
      },
    });
    const storage = pageStorage(win);
    assert.equal(pageStorage(win), storage, 'every script of the page gets the same stand-in');
    const messages = [];
    const studio = createStudio({ ...t.env, storage, message: (text, tone) => messages.push([text, tone]) });
    studio.studioLoad();
    studio.userContent.ideas.push({ id: 'kept-in-memory' });
    assert.equal(studio.studioPersist(), false);
    assert.deepEqual(messages.at(-1), [STORAGE_REFUSED_MESSAGE, 'error']);
    assert.equal(t.events.length, 0, 'no persist event for a write that reached nothing');
    assert.equal(studio.studioDeviceId(), studio.studioDeviceId(), 'one device id for the page life');
  });

  it('stays a success when a listener throws', () => {
    t.env.dispatch = () => {
      throw new Error('listener');
    };
    assert.equal(t.studio.studioPersist(), true);
  });

  it('leaves storage alone when it already holds the same text, and still reports and raises the save', () => {
    t.studio.studioPersist();
    const writes = [];
    const setItem = t.storage.setItem;
    t.storage.setItem = function (k, v) {
      writes.push(k);
      return setItem.call(this, k, v);
    };
    assert.equal(t.studio.studioPersist('Déjà là.'), true);
    assert.deepEqual(writes, []);
    assert.deepEqual(t.messages.at(-1), ['Déjà là.', 'ok']);
    assert.equal(t.events.length, 2);
    t.studio.userContent.ideas.push({ id: 'new' });
    t.studio.studioPersist();
    assert.deepEqual(writes, ['velune-user-content-v1'], 'a changed record is written');
  });

  it('keeps refusing a second identical save on refused storage', () => {
    const win = {};
    Object.defineProperty(win, 'localStorage', {
      get() {
        throw new Error('SecurityError');
      },
    });
    const studio = createStudio({ ...t.env, storage: pageStorage(win) });
    studio.studioLoad();
    assert.deepEqual([studio.studioPersist(), studio.studioPersist()], [false, false]);
    assert.equal(t.events.length, 0);
  });

  it('raises the record as it was when saved, even when read after later changes', () => {
    t.studio.userContent.ideas = [{ id: 'then' }];
    t.studio.studioPersist();
    const { detail } = t.events[0];
    t.studio.userContent.ideas.push({ id: 'later' });
    assert.deepEqual(detail.snapshot.ideas, [{ id: 'then' }]);
    assert.equal(detail.snapshot, detail.snapshot, 'one copy, kept');
    assert.deepEqual(Object.keys(JSON.parse(JSON.stringify(detail))), ['snapshot', 'source', 'profile', 'at']);
    assert.deepEqual(JSON.parse(JSON.stringify(detail)).snapshot, detail.snapshot);
  });

  it('survives a reload: what was persisted loads back', () => {
    t.studio.userContent.storyItems = [];
    t.studio.studioPersist();
    const again = createStudio({ ...t.env, storage: t.storage });
    again.studioLoad();
    assert.deepEqual(again.userContent.storyItems, []);
  });
});

describe('profiles', () => {
  it('names the two profiles and falls back to Tavrin', () => {
    assert.equal(profileName('tavrin'), 'Tavrin');
    assert.equal(profileName('quenda'), 'Quenda');
    assert.equal(profileName('Quenda'), 'Tavrin');
    assert.equal(profileName(undefined), 'Tavrin');
  });

  it('lets the device choice win over the record', () => {
    const t = setup({ 'velune-profile-chosen-v1': 'quenda', 'velune-user-content-v1': JSON.stringify({ profile: { active: 'tavrin' } }) });
    assert.equal(t.studio.activeProfileId(), 'quenda');
    const u = setup({ 'velune-profile-chosen-v1': 'bob', 'velune-user-content-v1': JSON.stringify({ profile: { active: 'quenda' } }) });
    assert.equal(u.studio.activeProfileId(), 'quenda');
    assert.equal(setup().studio.activeProfileId(), 'tavrin');
  });

  it('setActiveProfile stores the choice, persists with its message and refreshes displays', () => {
    const t = setup();
    assert.equal(t.studio.setActiveProfile('quenda'), true);
    assert.equal(t.storage.getItem('velune-profile-chosen-v1'), 'quenda');
    assert.deepEqual(t.studio.userContent.profile, { active: 'quenda' });
    assert.deepEqual(t.messages.at(-1), ['Profil actif : Quenda.', 'ok']);
    assert.equal(t.events.at(-1).detail.profile, 'quenda');
    assert.equal(t.env.profileChanges, 1);
    assert.equal(t.studio.setActiveProfile('personne'), false);
    assert.equal(t.studio.activeProfileId(), 'quenda');
    assert.equal(t.env.profileChanges, 1);
  });

  it('setActiveProfile reports a write that the quota refused', () => {
    const t = setup();
    t.storage.failWrites = true;
    assert.equal(t.studio.setActiveProfile('quenda'), false);
    assert.deepEqual(t.messages.at(-1), [STORAGE_FULL_MESSAGE, 'error']);
    assert.deepEqual(t.studio.userContent.profile, { active: 'quenda' }, 'kept in memory');
  });
});

describe('tombstones', () => {
  it('keeps one tombstone per kind and id, with the later time and author', () => {
    const t = setup();
    let clock = 100;
    t.env.now = () => clock;
    t.studio.rememberDeletion('idea', 'idea-default-1');
    clock = 200;
    t.storage.setItem('velune-profile-chosen-v1', 'quenda');
    t.studio.rememberDeletion('idea', 'idea-default-1');
    t.studio.rememberDeletion('story', 'idea-default-1');
    t.studio.rememberDeletion('', 'x');
    t.studio.rememberDeletion('idea', '');
    assert.deepEqual(t.studio.userContent.deletedItems, [
      { kind: 'idea', id: 'idea-default-1', deletedAt: 200, deletedBy: 'quenda' },
      { kind: 'story', id: 'idea-default-1', deletedAt: 200, deletedBy: 'quenda' },
    ]);
    t.studio.clearDeletion('idea', 'idea-default-1');
    assert.deepEqual(
      t.studio.userContent.deletedItems.map((d) => d.kind),
      ['story'],
    );
  });

  it('reads times as numbers', () => {
    assert.equal(tombstoneTime({ deletedAt: '12' }), 12);
    assert.equal(tombstoneTime({}), 0);
    assert.equal(tombstoneTime(null), 0);
    assert.equal(itemTime({ updatedAt: 5, createdAt: 3 }), 5);
    assert.equal(itemTime({ createdAt: 3 }), 3);
    assert.equal(itemTime({ updatedAt: 'abc' }), 0);
    assert.equal(itemTime({}), 0);
  });
});

describe('ids and lookup', () => {
  it('uses randomUUID, else a prefixed time and hex digits', () => {
    const t = setup();
    assert.match(t.studio.studioId(), /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    const original = crypto.randomUUID;
    crypto.randomUUID = undefined;
    try {
      assert.match(t.studio.studioId(), /^velune-1000-[0-9a-f]+$/);
    } finally {
      crypto.randomUUID = original;
    }
  });

  it('creates the device id once and keeps it', () => {
    const t = setup();
    const id = t.studio.studioDeviceId();
    assert.equal(t.storage.getItem('velune-device-id-v1'), id);
    assert.equal(t.studio.studioDeviceId(), id);
    assert.equal(t.studio.userContent.sync.deviceId, id);
  });

  it('finds items of a kind and hides built-in calendar keys once', () => {
    const t = setup();
    assert.equal(t.studio.studioFind('idea', 'idea-default-2').title, data.ideas[2].title);
    assert.equal(t.studio.studioFind('idea', 'nope'), undefined);
    assert.deepEqual(t.studio.studioCurrentList('unknown'), []);
    t.studio.userContent.calendar = null;
    assert.deepEqual(t.studio.studioCurrentList('calendar'), []);
    t.studio.calendarBuiltinHide('work-2026-12-16');
    t.studio.calendarBuiltinHide('work-2026-12-16');
    t.studio.calendarBuiltinHide('');
    assert.deepEqual(t.studio.userContent.hiddenCalendarBuiltIns, ['work-2026-12-16']);
    assert.equal(t.studio.calendarBuiltinHidden('work-2026-12-16'), true);
    assert.equal(t.studio.calendarBuiltinHidden('custody-rule'), false);
  });
});
