// Tells the host that its windows live. One window of a profile holds one stream open to it: a hidden
// or frozen window runs no timers, but its connection stays open, and the browser closes it with the
// window. Heartbeats are sent only while the host offers no stream. Each opening and each beat waits
// for the host's proof (host-proof.js): the session goes to no other listener.

export const HOST_GONE_MESSAGE = "Velune s'est arrêté pendant la mise en veille. Rouvre l'application.";
export const LIVE_PATH = '/__vl/v1/live';
export const BEAT_PATH = '/__vl/v1/heartbeat';
export const BEAT_EVERY = 5000;
// A stream that breaks this soon after it opened is being cut by something: it is reopened after a
// pause rather than at once, so a page never spins on it.
export const QUICK_BREAK = 5000;
export const REOPEN_PAUSE = 2000;

// `fetch` the page's; `session` the host's token; `prove()` resolves whether the port's listener is
// this window's host (proveHost); `onGone(message)` is called once, when the host is found gone
// (nothing listens any more, or a listener that cannot prove itself).
// `timers`: { setTimeout, setInterval, clearInterval, now } (the window's, or a test's).
export function createHostLiveness({ fetch, session, prove, onGone, timers }) {
  const headers = { 'X-Velune-Session': session };
  // idle → opening → open → idle …; beating when the host has no stream; gone at the end.
  let state = 'idle';
  let beats = null;

  function stopBeats() {
    if (beats !== null) timers.clearInterval(beats);
    beats = null;
  }

  function end() {
    if (state === 'gone') return false;
    state = 'gone';
    stopBeats();
    return true;
  }

  function gone() {
    if (end()) onGone(HOST_GONE_MESSAGE);
  }

  async function beat() {
    const proven = await prove();
    if (state !== 'beating') return;
    if (!proven) return gone();
    fetch(BEAT_PATH, { method: 'POST', headers }).catch(() => {});
  }

  function beatOnly() {
    state = 'beating';
    if (beats === null) beats = timers.setInterval(beat, BEAT_EVERY);
  }

  async function hold(body) {
    const opened = timers.now();
    try {
      const reader = body.getReader();
      while (!(await reader.read()).done);
    } catch {
      // A broken stream ends like a closed one: the next open tells which it was.
    }
    if (state !== 'open') return;
    state = 'idle';
    if (timers.now() - opened < QUICK_BREAK) timers.setTimeout(open, REOPEN_PAUSE);
    else open();
  }

  async function open() {
    if (state !== 'idle' && state !== 'beating') return;
    state = 'opening';
    // Nothing listens on the port any more, or a listener that is not this window's host.
    if (!(await prove())) return gone();
    if (state !== 'opening') return;
    let response;
    try {
      response = await fetch(LIVE_PATH, { headers, cache: 'no-store' });
    } catch {
      return gone(); // ended between its proof and the stream
    }
    if (state !== 'opening') return;
    // The token is this host's alone: a refusal means another instance serves the port now.
    if (response.status === 403) return gone();
    if (!response.ok || !response.body) return beatOnly();
    stopBeats();
    state = 'open';
    hold(response.body);
  }

  return {
    // Opens the stream, or reopens it when it is not open (after a thaw, a resume, a reconnection).
    open,
    // The host was found gone elsewhere (another window, a vault request): nothing more is sent.
    end,
    state: () => state,
  };
}

// Runs `hold` in one window of the profile at a time: the others wait behind a Web Lock named `name`
// and the next takes over as soon as the holder's window closes. Without Web Locks every window
// holds its own. Returns whether this window holds it now.
export function holdOnePerProfile(locks, name, hold) {
  let holding = false;
  const take = () => {
    holding = true;
    hold();
  };
  if (!locks || typeof locks.request !== 'function') {
    take();
    return () => holding;
  }
  // The lock is held for the window's life; the browser lets it go with the window.
  locks.request(name, () => (take(), new Promise(() => {}))).catch(() => holding || take());
  return () => holding;
}
