// The header's sharing mark: which word it shows for each situation, and the time of the last exchange.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { exchangeTime, markState, untilUnreachable } from '../../web/js/lib/admin/sync-mark-state.js';

const now = new Date(2026, 2, 7, 16, 30);
const account = { relayUrl: 'https://relais.test', lastSyncAt: new Date(2026, 2, 7, 14, 5).toISOString() };
const st = (state) => ({ state, message: '', at: now.toISOString() });
const ago = (ms) => new Date(now.getTime() - ms).toISOString();
const UNREACHABLE = 'Relais injoignable — tes changements partiront dès son retour.';

describe('the sharing mark', () => {
  it('says where this device stands', () => {
    const cases = [
      ['after a good run', { status: st('ok') }, 'synced', 'Synchronisé'],
      ['during a run with nothing to send', { status: st('syncing') }, 'synced', 'Synchronisé'],
      ['a change made here, not pushed yet', { status: st('ok'), dirty: true }, 'sending', 'Envoi…'],
      ['a change being pushed', { status: st('syncing'), dirty: true }, 'sending', 'Envoi…'],
      ['the relay failed', { status: st('error') }, 'waiting', 'En attente du relais'],
      ['the relay failed with a change waiting', { status: st('error'), dirty: true }, 'sending', 'Envoi…'],
      ['the store is locked', { status: st('locked') }, 'waiting', 'En attente du relais'],
      ['the browser is offline', { status: st('ok'), dirty: true, online: false }, 'offline', 'Hors ligne'],
      ['the last run found it offline', { status: st('offline') }, 'offline', 'Hors ligne'],
      ['revoked by the relay', { status: st('revoked'), dirty: true }, 'revoked', 'Révoqué'],
      ['revoked before this page life', { status: st('ok'), account: { ...account, revokedAt: 'x' } }, 'revoked', 'Révoqué'],
      ['no status yet', { status: null }, 'synced', 'Synchronisé'],
      ['a window restored open, its store shut', { status: st('ok'), open: false }, 'paused', 'Partage en pause'],
      ['shut, with a change waiting', { status: st('ok'), dirty: true, open: false }, 'paused', 'Partage en pause'],
      ['the relay silent for 30 s', { status: st('error'), dirty: true, silentSince: ago(30000) }, 'unreachable', UNREACHABLE],
      ['a run still waiting on a relay silent for long', { status: st('syncing'), silentSince: ago(95000) }, 'unreachable', UNREACHABLE],
      ['the relay silent for less', { status: st('error'), dirty: true, silentSince: ago(29000) }, 'sending', 'Envoi…'],
      ['offline wins over a silent relay', { status: st('error'), online: false, silentSince: ago(95000) }, 'offline', 'Hors ligne'],
      ['an unreadable silence is none', { status: st('ok'), silentSince: 'pas une date' }, 'synced', 'Synchronisé'],
    ];
    for (const [name, input, state, text] of cases) {
      const mark = markState({ account, dirty: false, online: true, now, ...input });
      assert.equal(mark.state, state, name);
      assert.equal(mark.text, text, name);
      assert.equal(mark.time, '14:05', name);
      assert.match(mark.title, /^.+ · dernier échange 14:05 · Ouvrir les appareils$/, name);
    }
  });

  it('is absent while nothing is shared', () => {
    assert.equal(markState({ account: null, status: st('ok'), dirty: true, online: true, now }), null);
    assert.equal(markState({ account: { relayUrl: '' }, status: st('local'), dirty: false, online: true, now }), null);
  });

  it('gives the time today, the day and time before, nothing without an exchange', () => {
    assert.equal(exchangeTime(new Date(2026, 2, 7, 9, 3).toISOString(), now), '09:03');
    assert.equal(exchangeTime(new Date(2026, 2, 6, 23, 59).toISOString(), now), '6 mars, 23:59');
    assert.equal(exchangeTime(new Date(2025, 11, 24, 8, 0).toISOString(), now), '24 décembre, 08:00');
    for (const missing of [undefined, '', 'pas une date']) assert.equal(exchangeTime(missing, now), '');
    assert.equal(untilUnreachable(ago(10000), now), 20000);
    assert.equal(untilUnreachable(ago(40000), now), 0);
    assert.equal(untilUnreachable(null, now), null);
    const never = markState({ account: { relayUrl: 'https://relais.test' }, status: st('ok'), dirty: false, online: true, now });
    assert.equal(never.time, '');
    assert.equal(never.title, 'Synchronisé · Ouvrir les appareils');
  });
});
