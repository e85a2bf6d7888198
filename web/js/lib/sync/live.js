// The partner's changes as they land: while the page is visible, one request waits at the relay
// and a run pulls as soon as it answers. Hidden, offline, locked or revoked, no wait is held and the
// 30 s rhythm goes on. Failures back off 1, 2, 4 … 60 s; a relay without the route is left alone.

export const WAIT_PATH = '/v1/sync/wait';
export const BACKOFF_MAX_MS = 60000;
// An answer without news quicker than this counts as a failure: the loop must never spin.
export const QUICK_ANSWER_MS = 1000;

export function backoffDelay(failures) {
  return Math.min(1000 * 2 ** Math.max(0, failures - 1), BACKOFF_MAX_MS);
}

/*
 * `deps`:
 *   api(path, {signal})  the engine's relay call
 *   engine               { syncNow(), whenIdle() }
 *   core                 { account(), isUnlocked() }
 *   visible(), online(), now() (milliseconds), setTimeout, clearTimeout, AbortController, log
 */
export function createLiveWait(deps) {
  let running = false;
  // Whether a loop is wanted: a start during a stop that is still settling runs once it settles.
  let wanted = false;
  let controller = null;
  let pauseTimer = null;
  let wakePause = null;
  let failures = 0;
  // A relay that does not know the route said so once: nothing more is asked of it this page life.
  let unsupported = false;
  let relayOfUnsupported = '';

  function allowed() {
    const account = deps.core.account();
    if (!account || !account.relayUrl || account.revokedAt) return false;
    if (unsupported && relayOfUnsupported === account.relayUrl) return false;
    return deps.core.isUnlocked() && deps.online() && deps.visible();
  }

  function pause(ms) {
    return new Promise((resolve) => {
      wakePause = resolve;
      pauseTimer = deps.setTimeout(() => {
        pauseTimer = null;
        wakePause = null;
        resolve();
      }, ms);
    });
  }

  async function loop() {
    while (allowed()) {
      const account = deps.core.account();
      const since = Number(account.syncCursor) || 0;
      const started = deps.now();
      controller = new deps.AbortController();
      let answer;
      try {
        answer = await deps.api(`${WAIT_PATH}?since=${encodeURIComponent(since)}`, { signal: controller.signal });
      } catch (error) {
        if (controller.signal.aborted) return;
        if (error && error.status === 404) {
          unsupported = true;
          relayOfUnsupported = account.relayUrl;
          return;
        }
        // Refused (revoked, unknown token): a run tells the user, and the loop ends until a trigger.
        if (error && (error.status === 401 || error.status === 403)) {
          wanted = false;
          await deps.engine.syncNow();
          return;
        }
        failures += 1;
        deps.log.warn('Attente du relais', error);
        await pause(backoffDelay(failures));
        continue;
      } finally {
        controller = null;
      }
      if (answer && answer.news === true) {
        // A run already under way may have started before this news: another follows it.
        await deps.engine.whenIdle();
        await deps.engine.syncNow();
      }
      const moved = (Number(deps.core.account()?.syncCursor) || 0) !== since;
      if (!moved && deps.now() - started < QUICK_ANSWER_MS) {
        failures += 1;
        await pause(backoffDelay(failures));
      } else {
        failures = 0;
      }
    }
  }

  // Starts the loop when it may run and none is; safe to call from any trigger.
  function start() {
    wanted = true;
    if (running || !allowed()) return;
    running = true;
    loop()
      .catch((error) => deps.log.warn('Attente du relais', error))
      .finally(() => {
        running = false;
        if (wanted) start();
      });
  }

  // Drops the open wait (the page was hidden, went offline or was locked); a paused loop ends too.
  function stop() {
    wanted = false;
    if (controller) controller.abort();
    if (pauseTimer !== null) {
      deps.clearTimeout(pauseTimer);
      pauseTimer = null;
      const wake = wakePause;
      wakePause = null;
      if (wake) wake();
    }
  }

  return { start, stop, isRunning: () => running, failures: () => failures };
}

// Wires the loop to the page's events. `win` is the window or a stand-in with the same members.
export function installLiveWait(win, live) {
  const restart = () => {
    live.stop();
    win.setTimeout(live.start, 0);
  };
  win.document.addEventListener('visibilitychange', () => {
    if (win.document.visibilityState === 'visible') live.start();
    else live.stop();
  });
  win.addEventListener('online', live.start);
  win.addEventListener('offline', live.stop);
  win.addEventListener('velune:vault-ready', live.start);
  win.addEventListener('velune:sync-status', (event) => {
    const state = event.detail && event.detail.state;
    if (state === 'revoked' || state === 'locked' || state === 'offline') live.stop();
    else if (state === 'ok') live.start();
  });
  // A new relay address or a new identity: the open wait belongs to the old one.
  let relay = '';
  win.addEventListener('velune:account-changed', (event) => {
    const next = (event.detail && event.detail.relayUrl) || '';
    if (next !== relay) {
      relay = next;
      restart();
    }
  });
  live.start();
}
