// Tells the host that this window lives. The page holds one stream open to it: a hidden or frozen
// window runs no timers, but its connection stays open, and the browser closes it with the window.
// Heartbeats are sent only while the host offers no stream.

export const HOST_GONE_MESSAGE = "Velune s'est arrêté pendant la mise en veille. Rouvre l'application.";
export const LIVE_PATH = '/__vl/v1/live';
export const BEAT_PATH = '/__vl/v1/heartbeat';
export const BEAT_EVERY = 5000;
// A stream that breaks this soon after it opened is being cut by something: it is reopened after a
// pause rather than at once, so a page never spins on it.
export const QUICK_BREAK = 5000;
export const REOPEN_PAUSE = 2000;

// `fetch` the page's; `session` the host's token; `onGone(message)` is called once, when the host
// is found gone (nothing listens any more, or another instance that does not know this window).
// `timers`: { setTimeout, setInterval, clearInterval, now } (the window's, or a test's).
export function createHostLiveness({ fetch, session, onGone, timers }) {
  const headers = { 'X-Velune-Session': session };
  // idle → opening → open → idle …; beating when the host has no stream; gone at the end.
  let state = 'idle';
  let beats = null;

  function stopBeats() {
    if (beats !== null) timers.clearInterval(beats);
    beats = null;
  }

  function beat() {
    fetch(BEAT_PATH, { method: 'POST', headers }).catch(() => {});
  }

  function beatOnly() {
    state = 'beating';
    if (beats === null) beats = timers.setInterval(beat, BEAT_EVERY);
  }

  function gone() {
    if (state === 'gone') return;
    state = 'gone';
    stopBeats();
    onGone(HOST_GONE_MESSAGE);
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
    let response;
    try {
      response = await fetch(LIVE_PATH, { headers, cache: 'no-store' });
    } catch {
      return gone(); // nothing listens on the port any more
    }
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
    state: () => state,
  };
}
