// Bodies built to hurt the relay rather than to be read: brackets a million deep, a million tiny
// values, envelopes carrying members of their own. Each is refused in French, the relay keeps
// serving, and nothing of them ever reaches a partner's pull.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { bootstrapSpace, envelope, invitationBody, join, pull, push, pushBody, request, startRelay } from './relay-fixture.mjs';

const deep = (levels) => '['.repeat(levels) + ']'.repeat(levels);
// A JSON object text with `member` spliced in raw, so the nesting never goes through JSON.stringify.
const withRaw = (object, member, raw) => JSON.stringify(object).replace(/}$/, `,"${member}":${raw}}`);
const envelopeWithRaw = (env, raw) => withRaw(env, 'planted', raw);

const TOO_COMPLEX = 'Requête refusée : JSON trop imbriqué ou trop chargé.';
const BAD_ENVELOPE = 'Champ « envelope » manquant ou invalide.';

describe('hostile bodies', () => {
  test('deep, wide or padded bodies and envelopes are refused and the couple still syncs', async (t) => {
    const relay = await startRelay(t);
    const owner = await bootstrapSpace(relay);
    const quenda = await join(relay, owner, 'quenda');
    const env = envelope();
    const pushText = (envText) => JSON.stringify({ ...pushBody(owner), envelope: '@' }).replace('"@"', envText);
    const inv = invitationBody('quenda').body;
    const createText = (envText) => JSON.stringify({ ...inv, envelope: '@' }).replace('"@"', envText);
    const million = '[' + '0,'.repeat(1_000_000) + '0]';

    const cases = [
      // [what, path, body text, error]
      ['envelope a million levels deep', '/v1/sync/push', pushText(envelopeWithRaw(env, deep(1_000_000))), TOO_COMPLEX],
      ['push member a million levels deep', '/v1/sync/push', withRaw(pushBody(owner), 'x', deep(1_000_000)), TOO_COMPLEX],
      ['a million tiny values', '/v1/sync/push', withRaw(pushBody(owner), 'x', million), TOO_COMPLEX],
      ['envelope with an extra member', '/v1/sync/push', pushText(envelopeWithRaw(env, '"planted"')), BAD_ENVELOPE],
      ['envelope with an extra object', '/v1/sync/push', pushText(envelopeWithRaw(env, '{"a":[1]}')), BAD_ENVELOPE],
      ['ciphertext as a list', '/v1/sync/push', pushText(JSON.stringify({ iv: env.iv, ciphertext: [env.ciphertext] })), BAD_ENVELOPE],
      ['iv as a number', '/v1/sync/push', pushText(JSON.stringify({ iv: 12, ciphertext: env.ciphertext })), BAD_ENVELOPE],
      ['invitation envelope with an extra member', '/v1/pair/create', createText(envelopeWithRaw(env, '"planted"')), BAD_ENVELOPE],
      ['invitation envelope deep', '/v1/pair/create', createText(envelopeWithRaw(env, deep(30_000))), TOO_COMPLEX],
      ['claim deep', '/v1/pair/claim', withRaw({ codeHash: inv.codeHash }, 'x', deep(30_000)), TOO_COMPLEX],
      ['revoke deep', '/v1/devices/revoke', withRaw({ deviceId: quenda.deviceId }, 'x', deep(30_000)), TOO_COMPLEX],
      ['bootstrap deep', '/v1/bootstrap', deep(30_000), TOO_COMPLEX],
    ];
    for (const [what, path, body, error] of cases) {
      const res = await request(relay, 'POST', path, { token: owner.token, body, headers: { 'X-Bootstrap-Secret': 'un-secret-quelconque' } });
      assert.equal(res.status, 400, what);
      assert.equal(res.json?.error, error, what);
    }
    assert.equal(relay.proc.exitCode, null, 'the relay is still running');

    // Members sent in another order and with spacing come back as the two strings alone.
    const spaced = `{ "ciphertext" : "${env.ciphertext}",\n "iv" : "${env.iv}" }`;
    const seq = await request(relay, 'POST', '/v1/sync/push', { token: owner.token, body: pushText(spaced) });
    assert.equal(seq.status, 200, seq.text);
    await push(relay, quenda);
    for (const reader of [owner, quenda]) {
      const rows = await pull(relay, reader, 0);
      assert.equal(rows.length, 2);
      for (const row of rows) assert.deepEqual(Object.keys(row.envelope), ['iv', 'ciphertext']);
      assert.deepEqual(rows.find((r) => r.deviceId === owner.deviceId).envelope, { iv: env.iv, ciphertext: env.ciphertext });
    }
    // Nothing refused above left an invitation to claim.
    const claim = await request(relay, 'POST', '/v1/pair/claim', { body: { codeHash: inv.codeHash } });
    assert.notEqual(claim.status, 200);
  });
});
