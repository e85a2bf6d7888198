// /readyz tells a proxy or a service manager whether this relay can serve: it follows the database,
// while /healthz only says the process lives. The log tells the database's fall and return once each,
// whether a /readyz or a device's call first meets it.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { bootstrapSpace, request, startRelay } from './relay-fixture.mjs';
import { parsePrometheusText, sampleValue } from '../support/prometheus-text.mjs';
import { startPostgres } from '../support/postgres.mjs';

function untilLog(relay, pattern) {
  return new Promise((resolve) => {
    const check = () => pattern.test(relay.stderr) && resolve();
    relay.proc.stderr.on('data', check);
    check();
  });
}

const devices = (relay, device) => request(relay, 'GET', '/v1/devices', { token: device.token });
const count = (text, pattern) => text.split('\n').filter((line) => pattern.test(line)).length;
const DOWN = /la base de données ne répond plus/;
const BACK = /la base de données répond de nouveau/;

test('/readyz answers 503 while PostgreSQL is down and 200 once it is back, the log telling each change once', async (t) => {
  // A cluster of this test's own: stopping it leaves every other test's database alone.
  const pg = await startPostgres();
  t.after(() => pg.stop());
  await pg.createDatabase('relay');
  const relay = await startRelay(t, { args: ['--database', pg.url('relay'), '--metrics-listen', '127.0.0.1:0'] });
  const metricsUrl = /Métriques sur (\S+)/.exec(relay.stdout)[1];
  const storeErrors = async () =>
    sampleValue(parsePrometheusText(await (await fetch(metricsUrl)).text()), 'velune_relay_store_events_total', { event: 'error' });
  const errorsBefore = await storeErrors();
  const owner = await bootstrapSpace(relay);
  assert.equal((await request(relay, 'GET', '/readyz')).status, 200);

  await pg.halt();
  // No one asks /readyz: the device's failed call is enough for the log to tell.
  assert.equal((await devices(relay, owner)).status, 500);
  await untilLog(relay, DOWN);
  assert.ok((await storeErrors()) > errorsBefore, 'the metrics count the failed store call');
  for (let i = 0; i < 3; i++) {
    const res = await request(relay, 'GET', '/readyz');
    assert.equal(res.status, 503);
    assert.equal(res.json.error, "Le relais n'arrive pas à joindre sa base de données.");
  }
  assert.equal((await request(relay, 'GET', '/healthz')).status, 200, 'the process itself still lives');

  await pg.restart();
  // Each connection of the relay's pool learns of the restart on its first use: asked again, it answers.
  let res;
  do res = await devices(relay, owner);
  while (res.status === 500);
  assert.equal(res.status, 200);
  await untilLog(relay, BACK);
  assert.equal((await request(relay, 'GET', '/readyz')).status, 200);
  assert.equal(count(relay.stderr, DOWN), 1, relay.stderr);
  assert.equal(count(relay.stderr, BACK), 1, relay.stderr);
});
