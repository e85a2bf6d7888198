// Runtime detection, the native guards and the browser back end, in Chromium against the real host.
import { beforeEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { ACCESS_PASSWORD, PAGE_URL, openPage, recordEvents, unlock } from '../support/browser.mjs';
import { useSite } from '../support/site-fixture.mjs';

describe('runtime', () => {
  const site = useSite();
  let context;

  describe('under the Windows host', () => {
    beforeEach(async () => {
      context = await site.context({ userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/126.0' });
    });

    it('publishes the native setting and marks the document, with every script quiet', async () => {
      const page = await openPage(context, { goto: false });
      await page.goto(PAGE_URL);
      await page.waitForLoadState('load');
      const state = await page.evaluate(() => ({
        native: { ...window.VELUNE_NATIVE },
        frozen: Object.isFrozen(window.VELUNE_NATIVE) && Object.isFrozen(window.VELUNE_CORE) && Object.isFrozen(window.VELUNE_DATA),
        runtime: document.documentElement.dataset.veluneRuntime,
        platform: document.documentElement.dataset.velunePlatform,
        bodyClass: document.body.classList.contains('velune-native-app'),
        label: window.VELUNE_CORE.defaultDeviceLabel(),
        locked: window.VELUNE_CORE.isUnlocked(),
      }));
      const relay = await page.evaluate(() => window.VELUNE_BUILD_CONFIG.relayUrl);
      assert.deepEqual(state.native, { enabled: true, platform: 'windows', version: '0.8.0-windows', localFirst: true, syncEnabled: Boolean(relay) });
      assert.equal(state.frozen, true);
      assert.equal(state.runtime, 'native');
      assert.equal(state.platform, 'windows');
      assert.equal(state.bodyClass, true);
      assert.equal(state.label, 'Edge · Windows', 'browser and system, from the user agent');
      assert.equal(state.locked, false);
      // Published globals cannot be replaced by a later script.
      assert.equal(
        await page.evaluate(() => {
          window.VELUNE_CORE = null;
          return window.VELUNE_CORE !== null;
        }),
        true,
      );
      assert.deepEqual(page.errors, []);
      // Our scripts log to the console only on a fault; resource loading is the document's test.
      const resource = /^(Failed to load resource|Refused to apply style)/;
      assert.deepEqual(
        page.consoleErrors.filter((text) => !resource.test(text)),
        [],
      );
    });

    it('opens external links outside the window and keeps drops off the page', async () => {
      const page = await openPage(context);
      await unlock(page);
      const result = await page.evaluate(() => {
        const opened = [];
        window.open = (...args) => {
          opened.push(args);
          return null;
        };
        const reached = [];
        document.addEventListener('click', (e) => {
          reached.push(e.target.getAttribute('href'));
          e.preventDefault();
        });
        const box = document.createElement('div');
        box.innerHTML =
          '<a id="t-ext" href="HTTPS://exemple.fr/x">x</a><a id="t-frag" href="#histoire">y</a><a id="t-rel" href="notes.txt">z</a><input id="t-file" type="file">';
        document.querySelector('main').append(box);
        for (const id of ['t-ext', 't-frag', 't-rel']) document.getElementById(id).click();
        const drop = (target) => {
          const event = new Event('drop', { bubbles: true, cancelable: true });
          target.dispatchEvent(event);
          return event.defaultPrevented;
        };
        return { opened, reached, dropBody: drop(document.querySelector('main')), dropFile: drop(document.getElementById('t-file')) };
      });
      assert.deepEqual(result.opened, [['HTTPS://exemple.fr/x', '_blank', 'noopener,noreferrer']]);
      assert.deepEqual(result.reached, ['#histoire', 'notes.txt']);
      assert.equal(result.dropBody, true);
      assert.equal(result.dropFile, false);
    });
  });

  describe('as a plain web page', () => {
    beforeEach(async () => {
      context = await site.context({ freshDevice: true });
      // The same document without the host's injected configuration.
      await context.route(PAGE_URL, async (route) => {
        const response = await route.fetch();
        const body = (await response.text()).replace(/<script>window\.VELUNE_WINDOWS_HOST=.*?<\/script>/, '');
        await route.fulfill({ response, body });
      });
    });

    it('stays a browser page and keeps its secrets sealed in local storage', async () => {
      await recordEvents(context, ['velune:vault-ready']);
      const page = await openPage(context);
      const state = await page.evaluate(() => ({
        host: 'VELUNE_WINDOWS_HOST' in window,
        native: { ...window.VELUNE_NATIVE },
        runtime: document.documentElement.dataset.veluneRuntime,
        bodyClass: document.body.classList.contains('velune-native-app'),
      }));
      assert.equal(state.host, false);
      assert.equal(state.native.enabled, false);
      assert.equal(state.native.version, '0.1.0');
      assert.equal(state.runtime, 'browser');
      assert.equal(state.bodyClass, false);

      await unlock(page);
      assert.deepEqual(await page.evaluate(() => window.__events.map((e) => e.detail)), [{ secure: false }]);
      const secrets = await page.evaluate(async () => {
        const core = window.VELUNE_CORE;
        const owner = await core.createOwner();
        const masterKey = await core.secretGet('masterKey');
        return { owner, masterKey, stored: localStorage.getItem('velune-dev-secrets-v74'), secure: core.isSecure() };
      });
      assert.equal(secrets.secure, false);
      assert.equal(secrets.owner.memberId, 'tavrin');
      assert.match(secrets.masterKey, /^[A-Za-z0-9_-]{43}$/);
      assert.equal(secrets.stored.includes(secrets.masterKey), false, 'sealed, not in the clear');
      assert.equal(secrets.stored.includes(ACCESS_PASSWORD), false);
      assert.deepEqual(page.errors, []);
    });

    it('says plainly that nothing can be saved when the browser refuses storage', async () => {
      await context.addInitScript(() => {
        Object.defineProperty(window, 'localStorage', {
          get() {
            throw new DOMException('The document is sandboxed and lacks the allow-same-origin flag.', 'SecurityError');
          },
        });
      });
      // Every toast shown is kept: it stays up only 3.2 s, which a busy machine can spend opening the site.
      await context.addInitScript(() => {
        window.__toasts = [];
        document.addEventListener('DOMContentLoaded', () => {
          const toast = document.getElementById('content-toast');
          new MutationObserver(() => {
            if (toast.classList.contains('is-visible')) window.__toasts.push(toast.textContent);
          }).observe(toast, { attributes: true, attributeFilter: ['class'], childList: true, characterData: true, subtree: true });
        });
      });
      const page = await openPage(context);
      const refused = /refuse le stockage local : rien ne peut être enregistré sur cet appareil/;
      assert.match(await page.textContent('#gate-error'), refused, 'said before the password is typed');
      await unlock(page);
      // Said again once open.
      await page.waitForFunction((source) => window.__toasts.some((t) => new RegExp(source).test(t)), refused.source);
      assert.deepEqual(page.errors, [], 'no script failed at load');
    });
  });
});
