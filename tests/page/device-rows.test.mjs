// The device list's rules: which devices a revoked one brought in, and what each row offers to
// whom. Plain rows as the relay lists them.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { deviceRow, invitedFrom } from '../../web/js/lib/admin/devices.js';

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
