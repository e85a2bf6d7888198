// Connection slots: strangers that stall a TLS handshake, trickle a small body or open many
// connections from one address must not keep a device from being served. Attackers connect from
// other loopback addresses (127.0.0.2 and up), each a client address of its own.
import assert from 'node:assert/strict';
import net from 'node:net';
import tls from 'node:tls';
import { describe, test } from 'node:test';

import { bootstrapSpace, envelope, haveOpenssl, join, makeCertificate, pull, push, startRelay } from './relay-fixture.mjs';
import { within } from '../support/load.mjs';

// Generous: each wait is for a condition, and the relay's own deadlines are at most 10 s here.
const WAIT = 25_000;

// Resolves once every socket has been closed; rejects after `ms`.
function allClosed(sockets, ms, label) {
  return within(ms, Promise.all(sockets.map((s) => (s.closed ? true : new Promise((resolve) => s.once('close', resolve))))), label);
}

// A connection from `localAddress`, resolved once connected (TCP, or TLS when `ca` is given).
function connect(relay, localAddress, ca) {
  return new Promise((resolve, reject) => {
    const options = { host: relay.host, port: relay.port, localAddress };
    const s = ca ? tls.connect({ ...options, ca }) : net.createConnection(options);
    s.on('error', () => {});
    s.on('data', () => {});
    s.once(ca ? 'secureConnect' : 'connect', () => resolve(s));
    s.once('close', () => reject(new Error('closed before it was open')));
  });
}

// A claim whose body comes a byte at a time and would take minutes to arrive.
async function trickle(relay, localAddress, ca, timers) {
  const s = await connect(relay, localAddress, ca);
  s.write('POST /v1/pair/claim HTTP/1.1\r\nHost: relay\r\nContent-Type: application/json\r\nContent-Length: 4000\r\n\r\n{"codeHash":"');
  const timer = setInterval(() => s.writable && s.write('A'), 200);
  timers.push(timer);
  s.once('close', () => clearInterval(timer));
  return s;
}

const attackers = (count) => Array.from({ length: count }, (_, i) => `127.0.0.${2 + (i % 2)}`);

describe('connection slots', { skip: !haveOpenssl && 'the openssl command is not installed' }, () => {
  const cases = [
    { name: 'stalled TLS handshakes', tls: true, attack: (relay, from) => connect(relay, from) },
    { name: 'trickled bodies over TLS', tls: true, trickles: true },
    { name: 'trickled bodies over plain HTTP', tls: false, trickles: true },
  ];
  for (const c of cases) {
    test(`${c.name} hold no slot from a device`, async (t) => {
      const cert = c.tls ? await makeCertificate(t) : null;
      const relay = await startRelay(t, {
        args: ['--max-connections', '16', '--max-connections-per-address', '8', ...(cert ? ['--tls-cert', cert.cert, '--tls-key', cert.key] : [])],
      });
      relay.ca = cert?.ca;
      const owner = await bootstrapSpace(relay);
      const quenda = await join(relay, owner, 'quenda');
      const sockets = [];
      const timers = [];
      t.after(() => {
        for (const timer of timers) clearInterval(timer);
        for (const s of sockets) s.destroy();
      });
      // Two addresses of eight connections each: every slot of the relay.
      for (const from of attackers(16)) sockets.push(await (c.trickles ? trickle(relay, from, relay.ca, timers) : c.attack(relay, from)));
      const held = sockets;

      const env = envelope(2000);
      await within(WAIT, push(relay, owner, env), 'push while attacked');
      const rows = await within(WAIT, pull(relay, quenda, 0), 'pull while attacked');
      assert.deepEqual(rows.at(-1).envelope, env);
      // A trickled small body is cut off long before it could finish.
      if (c.trickles) await allClosed(held, WAIT, 'trickled connections closed by the relay');
    });
  }

  test('one address gets at most its share of connections', async (t) => {
    const relay = await startRelay(t, { args: ['--max-connections-per-address', '8'] });
    const owner = await bootstrapSpace(relay);
    const sockets = Array.from({ length: 20 }, () => {
      const s = net.createConnection({ host: relay.host, port: relay.port, localAddress: '127.0.0.2' });
      s.on('error', () => {});
      return s;
    });
    t.after(() => sockets.forEach((s) => s.destroy()));
    const closed = [];
    await within(
      WAIT,
      new Promise((resolve) => {
        for (const s of sockets)
          s.once('close', () => {
            closed.push(s);
            if (closed.length === 12) resolve();
          });
      }),
      'connections beyond the share closed',
    );
    assert.equal(sockets.filter((s) => !s.closed).length, 8, 'the first eight stay open');
    // Another address is served as usual.
    await within(WAIT, push(relay, owner), 'push from another address');
  });
});
