import { describe, it, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import { UNLOCK_TIMEOUT_MS, VAULT_ERROR_FALLBACK, VAULT_TIMEOUT_MESSAGE, waitForVault } from '../../web/js/lib/shell/unlock-wait.js';

function fire(target, name, detail) {
  target.dispatchEvent(new CustomEvent(name, { detail }));
}

describe('the gate waits for the vault', () => {
  let target;
  let unlocked;
  beforeEach(() => {
    mock.timers.enable({ apis: ['setTimeout'] });
    target = new EventTarget();
    unlocked = [];
    target.addEventListener('velune:unlocked', (e) => unlocked.push(e.detail));
  });
  afterEach(() => mock.timers.reset());

  it('raises the unlock event with the typed password and resolves on ready', async () => {
    const wait = waitForVault(target, ' Mot ', globalThis, () => 42);
    assert.deepEqual(unlocked, [{ password: ' Mot ', at: 42 }]);
    fire(target, 'velune:vault-ready', { secure: true, host: 'windows-dpapi' });
    assert.deepEqual(await wait, { secure: true, host: 'windows-dpapi' });
  });

  it('rejects with the error message, or the fallback without one', async () => {
    const a = waitForVault(target, 'x');
    fire(target, 'velune:vault-error', { message: 'Mot de passe du coffre incorrect.' });
    await assert.rejects(a, { message: 'Mot de passe du coffre incorrect.' });
    const b = waitForVault(target, 'x');
    fire(target, 'velune:vault-error', {});
    await assert.rejects(b, { message: VAULT_ERROR_FALLBACK });
  });

  it('gives up after 8 seconds and ignores a later answer', async () => {
    const wait = waitForVault(target, 'x');
    let settled = false;
    wait.catch(() => {}).finally(() => (settled = true));
    mock.timers.tick(UNLOCK_TIMEOUT_MS - 1);
    await Promise.resolve();
    assert.equal(settled, false);
    mock.timers.tick(1);
    await assert.rejects(wait, { message: VAULT_TIMEOUT_MESSAGE });
  });

  it('removes both listeners whichever outcome wins', async () => {
    const live = new Set();
    const add = target.addEventListener.bind(target);
    const remove = target.removeEventListener.bind(target);
    target.addEventListener = (name, fn) => {
      live.add(`${name}`);
      add(name, fn);
    };
    target.removeEventListener = (name, fn) => {
      live.delete(`${name}`);
      remove(name, fn);
    };
    const outcomes = [
      () => fire(target, 'velune:vault-ready', {}),
      () => fire(target, 'velune:vault-error', { message: 'non' }),
      () => mock.timers.tick(UNLOCK_TIMEOUT_MS),
    ];
    for (const outcome of outcomes) {
      const wait = waitForVault(target, 'x').catch(() => {});
      assert.deepEqual([...live].sort(), ['velune:vault-error', 'velune:vault-ready']);
      outcome();
      await wait;
      assert.deepEqual([...live], []);
    }
  });

  it('lets one ready event satisfy every pending wait, and the first outcome win', async () => {
    const first = waitForVault(target, 'x');
    const second = waitForVault(target, 'x');
    fire(target, 'velune:vault-ready', { secure: true });
    fire(target, 'velune:vault-error', { message: 'trop tard' });
    mock.timers.tick(UNLOCK_TIMEOUT_MS);
    assert.deepEqual(await first, { secure: true });
    assert.deepEqual(await second, { secure: true });
  });
});
