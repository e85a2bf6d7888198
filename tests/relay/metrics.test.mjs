// The operator's metrics: a listener of their own, in Prometheus text format, whose counters follow
// the devices' traffic; the devices' listener keeps /metrics unknown.
import assert from 'node:assert/strict';
import net from 'node:net';
import { test } from 'node:test';

import { bootstrapSpace, openWait, relayOn, request, STORES } from './relay-fixture.mjs';
import { parsePrometheusText, sampleValue } from '../support/prometheus-text.mjs';

const { startRelay } = relayOn(STORES.find((s) => s.postgres));

async function scrape(url) {
  const res = await fetch(url);
  assert.equal(res.status, 200);
  assert.match(res.headers.get('content-type'), /^text\/plain; version=0\.0\.4/);
  return parsePrometheusText(await res.text());
}

// An idle connection, open once the relay has taken it; `ended` resolves when the relay closes it.
const idle = (relay) =>
  new Promise((resolve, reject) => {
    const socket = net.connect(relay.port, relay.host, () => resolve(socket));
    socket.ended = new Promise((done) => socket.on('close', done));
    socket.on('error', reject);
  });

test('the metrics listener serves Prometheus text whose figures follow the traffic', async (t) => {
  const relay = await startRelay(t, {
    args: ['--metrics-listen', '127.0.0.1:0', '--threads', '2', '--max-connections', '8', '--max-connections-per-address', '0'],
  });
  const metricsUrl = /Métriques sur (\S+)/.exec(relay.stdout)[1];
  const before = await scrape(metricsUrl);

  const publicMetrics = await request(relay, 'GET', '/metrics');
  assert.equal(publicMetrics.status, 404, 'never on the devices’ listener');
  assert.equal((await request(relay, 'BREW', '/v1/devices')).status, 405);
  const owner = await bootstrapSpace(relay);
  assert.equal((await request(relay, 'GET', '/v1/devices')).status, 401);
  const wait = openWait(relay, owner, 0);
  await wait.written;

  // Eight connections are served at once: a ninth closes the idle one that has waited longest.
  const sockets = [];
  t.after(() => sockets.forEach((s) => s.destroy()));
  for (let i = 0; i < 9; i++) sockets.push(await idle(relay));
  await Promise.race(sockets.map((s) => s.ended));

  let after;
  // The wait is parked once its request is read: scraped again until it shows.
  do after = await scrape(metricsUrl);
  while (sampleValue(after, 'velune_relay_parked_waits') < 1);
  const moved = (name, labels = {}) => sampleValue(after, name, labels) - sampleValue(before, name, labels);

  assert.equal(moved('velune_relay_requests_total', { route: '/v1/bootstrap', method: 'POST', status: '200' }), 1);
  assert.equal(moved('velune_relay_requests_total', { route: 'other', method: 'GET', status: '404' }), 1);
  assert.equal(moved('velune_relay_request_duration_seconds_count', { route: '/v1/bootstrap' }), 1);
  assert.equal(
    moved('velune_relay_requests_total', { route: '/v1/devices', method: 'other', status: '405' }),
    1,
    'a method of the client’s own is counted as other',
  );
  assert.equal(moved('velune_relay_refusals_total', { cause: 'auth_missing' }), 1);
  assert.equal(moved('velune_relay_refusals_total', { cause: 'unknown_path' }), 1);
  assert.ok(moved('velune_relay_evictions_total') >= 1);
  assert.ok(sampleValue(after, 'velune_relay_open_connections') >= 8);
  assert.equal(sampleValue(after, 'velune_relay_database_pool', { state: 'size' }), 3, 'two serving threads and the sweeper');
  assert.ok(after.families.has('velune_relay_store_events_total'));

  const other = await fetch(new URL('/', metricsUrl));
  assert.equal(other.status, 404);
});
