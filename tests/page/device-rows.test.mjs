// The device list's rules: which devices a revoked one brought in, and what each row offers to
// whom. Plain rows as the relay lists them.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { addedLine, deviceRow, invitedFrom, proposedWith } from '../../web/js/lib/admin/devices.js';

const d = (deviceId, invitedBy = null, more = {}) => ({ deviceId, invitedBy, memberId: 'quenda', deviceLabel: deviceId, ...more });

describe('device rows', () => {
  it('follows invitations transitively, each device once, past revoked ones and through loops', () => {
    const devices = [
      d('owner', null, { memberId: 'tavrin' }),
      d('stolen', 'owner'),
      d('planted', 'stolen'),
      d('grandchild', 'planted'),
      d('gone', 'stolen', { revoked: true }),
      d('behind-gone', 'gone'),
      d('waiting', 'stolen', { pending: true }),
      d('loop-a', 'loop-b'),
      d('loop-b', 'loop-a'),
      d('other', 'owner'),
    ];
    assert.deepEqual(
      invitedFrom(devices, 'stolen').map((x) => x.deviceId),
      ['planted', 'waiting', 'grandchild', 'behind-gone'],
    );
    assert.deepEqual(
      invitedFrom(devices, 'loop-a').map((x) => x.deviceId),
      ['loop-b'],
    );
  });

  it('offers each end to the right device', () => {
    const owner = { deviceId: 'owner', role: 'owner', memberId: 'tavrin' };
    const member = { deviceId: 'q1', role: 'member', memberId: 'quenda' };
    const list = [
      d('owner', null, { memberId: 'tavrin' }),
      d('q1', 'owner'),
      d('q2', 'q1'),
      d('p', 'owner', { pending: true, invitationExpiresAt: '2026-12-16T10:05:00Z' }),
      d('r', 'owner', { revoked: true }),
    ];
    const cases = [
      // [account, device, end, rename, label]
      [owner, 'owner', 'current', true, 'owner'],
      [owner, 'q1', 'revoke', true, 'q1'],
      [owner, 'p', 'cancel', false, 'Invitation en attente'],
      [owner, 'r', 'revoked', false, 'r'],
      [member, 'q1', 'current', true, 'q1'],
      [member, 'q2', 'authorised', true, 'q2'],
      [member, 'owner', 'authorised', false, 'owner'],
      [member, 'p', 'pending', false, 'Invitation en attente'],
    ];
    for (const [account, id, end, rename, label] of cases) {
      const row = deviceRow(
        list.find((x) => x.deviceId === id),
        account,
        list,
      );
      assert.deepEqual([row.end, row.rename, row.label], [end, rename, label], `${account.deviceId} sees ${id}`);
    }
    assert.equal(deviceRow(list[2], owner, list).invitedBy, 'Invité par q1');
    assert.equal(deviceRow(list[1], owner, list).line, 'Quenda · jamais vu');
    assert.match(deviceRow(list[3], owner, list).line, /^Quenda · expire à \d\d:\d\d$/);
  });
});

describe('devices proposed to go with a revoked one', () => {
  it('ticks those added in the last 14 days or never synchronised, and says why', () => {
    const now = Date.parse('2026-12-18T12:00:00Z');
    const daysAgo = (n) => new Date(now - n * 24 * 60 * 60 * 1000).toISOString();
    const cases = [
      ['added yesterday, in use', { joinedAt: daysAgo(1), lastSeenAt: daysAgo(0) }, 'Coché : ajouté il y a moins de 14 jours.'],
      ['added 13 days ago', { joinedAt: daysAgo(13), lastSeenAt: daysAgo(0) }, 'Coché : ajouté il y a moins de 14 jours.'],
      ['added 15 days ago, in use', { joinedAt: daysAgo(15), lastSeenAt: daysAgo(0) }, ''],
      ['added long ago, never synchronised', { joinedAt: daysAgo(90) }, 'Coché : jamais synchronisé.'],
      ['a pending invitation', { pending: true, joinedAt: daysAgo(40) }, 'Coché : jamais synchronisé.'],
      ['no join date, in use', { lastSeenAt: daysAgo(2) }, ''],
    ];
    for (const [name, device, why] of cases) assert.equal(proposedWith(device, now), why, name);
  });

  it('names whose it is and who added it', () => {
    const devices = [
      { deviceId: 'phone', deviceLabel: 'Téléphone de Quenda', memberId: 'quenda' },
      { deviceId: 'tablet', memberId: 'quenda', invitedBy: 'phone', joinedAt: '2026-03-03T10:00:00Z' },
      { deviceId: 'orphan', memberId: 'tavrin', invitedBy: 'gone' },
    ];
    assert.equal(addedLine(devices[1], devices), 'Quenda · ajouté par Téléphone de Quenda le 3 mars 2026');
    assert.equal(addedLine(devices[2], devices), 'Tavrin · ajouté par un appareil retiré');
  });
});
