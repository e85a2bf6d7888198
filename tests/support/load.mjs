// What the load tests of the host and the relay do to a server: connections that stay open and
// silent, requests that never finish, answers nobody reads; and how they watch it.
import fs from 'node:fs';
import net from 'node:net';

// Opens a connection to host:port that sends nothing; resolves once connected (or refused).
// Every socket joins `sockets`, for the caller to destroy.
export function connectIdle(sockets, host, port) {
  return new Promise((resolve) => {
    const s = net.createConnection({ host, port });
    s.on('error', () => {});
    s.on('data', () => {});
    sockets.push(s);
    s.once('connect', resolve);
    s.once('close', resolve);
  });
}

// A connection that sends `head` and then nothing more (a body promised and never sent).
export async function stall(sockets, host, port, head) {
  await connectIdle(sockets, host, port);
  sockets.at(-1).write(head);
}

// A connection that sends `request` `times` times and reads none of the answers.
export async function neverRead(sockets, host, port, request, times) {
  await connectIdle(sockets, host, port);
  const s = sockets.at(-1);
  s.pause();
  s.removeAllListeners('data');
  for (let i = 0; i < times; i++) s.write(request);
}

// The promise, or a failure when it takes longer than a client could wait.
export function within(ms, promise, label) {
  return Promise.race([promise, new Promise((_, reject) => setTimeout(() => reject(new Error(`${label}: no answer within ${ms} ms`)), ms).unref())]);
}

export function rssKiB(pid) {
  return Number(/VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);
}
