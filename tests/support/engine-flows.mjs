// The couple's main flows on two phones, written once for the engines driven outside Playwright
// (Firefox ESR through WebDriver BiDi, WebKitGTK through classic WebDriver). Each engine's test gives
// a device driver with the same few calls:
//   open(url), eval(fn, ...args) → JSON value, click(selector), type(selector, text),
//   upload(selector, file), shot(file) (a screenshot of the window), reload().
import assert from 'node:assert/strict';
import path from 'node:path';
import { ACCESS_PASSWORD } from './browser.mjs';
import { flatPng, writeFiles } from './photo-files.mjs';

export const IDEA = 'Pique-nique au bord du lac';
const GATE_NOTE = 'Velune est activé';

// Polls a condition in the page until it holds: the engines here have no waiting of their own.
export async function waitFor(d, fn, args = [], { timeout = 30_000, what = String(fn) } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    const value = await d.eval(fn, ...args).catch(() => false);
    if (value) return value;
    if (Date.now() > end) throw new Error(`never true: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const opened = () => !document.body.classList.contains('locked') && document.getElementById('gate').hidden;

async function unlock(d) {
  await waitFor(d, () => document.activeElement && document.activeElement.id === 'password');
  await d.type('#password', ACCESS_PASSWORD);
  await d.click('.gate__enter');
  await waitFor(d, opened);
}

// Through the gate again after the onboarding sent the page back to it.
async function throughTheGate(d) {
  await waitFor(d, (note) => document.getElementById('gate-error').textContent.includes(note), [GATE_NOTE]);
  await unlock(d);
}

// `world`: { relayUrl, secret, dir (for files), open() → a fresh device at the relay's page,
// stopRelay() (the last flow's),
// noPhotos: why the engine cannot import a photo, if it cannot; engine and shots (a folder): the
// partner's phone at the top of the site is saved there as <engine>-390.png }.
// Flows run in order, each on the devices the previous ones left.
export function engineFlows(world) {
  let a, b;
  return [
    {
      name: 'gate and onboarding: Tavrin makes the space and activates the relay',
      run: async () => {
        a = await world.open();
        await unlock(a);
        await a.click('#velune74-activate-owner');
        await a.click('#velune74-owner-yes');
        await throughTheGate(a);
        const answer = await a.eval((url, s) => window.VELUNE_SYNC.bootstrapRelay(url, s), world.relayUrl, world.secret);
        assert.equal(answer.ok, true);
      },
    },
    {
      name: 'join by code: the relay is filled in, the code alone is typed',
      run: async () => {
        const { code } = await a.eval(() => window.VELUNE_SYNC.createInvitation('quenda'));
        b = await world.open();
        await unlock(b);
        await b.click('#velune74-show-join');
        assert.equal(await b.eval(() => document.getElementById('velune74-join-relay').value), world.relayUrl);
        await b.type('#velune74-join-code', code);
        await b.click('#velune74-join-form [type="submit"]');
        await throughTheGate(b);
        assert.equal(await b.eval(() => window.VELUNE_CORE.account().memberId), 'quenda');
      },
    },
    {
      name: 'an idea written on one phone reaches the other through the relay',
      run: async () => {
        await a.eval(() => document.querySelector('article.idea-panel--add').scrollIntoView({ block: 'center' }));
        await a.click('article.idea-panel--add');
        await waitFor(a, () => document.getElementById('studio-form').contains(document.activeElement));
        await a.type('#studio-fields [name="title"]', IDEA);
        await a.click('#studio-save');
        await waitFor(
          b,
          (title) => (JSON.parse(localStorage.getItem('velune-user-content-v1'))?.ideas || []).some((i) => i.title === title),
          [IDEA],
          { timeout: 45_000, what: 'the idea on the partner phone' },
        );
      },
    },
    {
      name: 'the home counters hold their words within their tiles',
      run: async () => {
        // « Aujourd'hui », the longest word the next reunion's tile shows, set as the page sets it.
        const fit = await b.eval(() => {
          const el = document.getElementById('next-count');
          const before = [el.textContent, el.hasAttribute('data-word')];
          el.textContent = "Aujourd'hui";
          el.setAttribute('data-word', '');
          const range = document.createRange();
          range.selectNodeContents(el);
          const text = range.getBoundingClientRect();
          const tile = el.closest('.hero-stat');
          const box = tile.getBoundingClientRect();
          const pad = parseFloat(getComputedStyle(tile).paddingRight);
          const result = { text: Math.round(text.width), room: Math.round(box.right - pad - text.left), clipped: el.scrollWidth > el.clientWidth };
          el.textContent = before[0];
          el.toggleAttribute('data-word', before[1]);
          return result;
        });
        assert.ok(fit.text <= fit.room && !fit.clipped, JSON.stringify(fit));
        if (world.shots) {
          await b.eval(() => window.scrollTo(0, 0));
          await b.shot(path.join(world.shots, `${world.engine}-390.png`));
        }
      },
    },
    {
      name: 'the calendar shows its period within the phone width',
      run: async () => {
        await b.eval(() => document.getElementById('calendrier').scrollIntoView());
        await waitFor(b, () => document.getElementById('cal28-period-label').textContent.trim() !== '');
        assert.ok(await b.eval(() => document.documentElement.scrollWidth <= window.innerWidth));
      },
    },
    {
      name: 'a photo is imported',
      skip: world.noPhotos,
      run: async () => {
        const [file] = writeFiles(world.dir, [['lac.png', flatPng(64, 48)]]);
        // Every text the status line shows and every warning, to tell why an import failed.
        await b.eval(() => {
          const line = document.getElementById('velune75-photo-status');
          window.__photoStatus = [];
          const warn = console.warn.bind(console);
          console.warn = (...parts) => {
            window.__photoStatus.push(parts.map((p) => (p && p.stack) || String(p)).join(' '));
            warn(...parts);
          };
          new MutationObserver(() => window.__photoStatus.push(line.textContent)).observe(line, {
            childList: true,
            characterData: true,
            subtree: true,
          });
        });
        await b.upload('#velune75-photo-files', file);
        await waitFor(b, () => /ajoutée/.test(document.getElementById('velune75-photo-status').textContent), [], { timeout: 60_000 });
        assert.equal(
          await b.eval(() => document.getElementById('velune75-photo-status').textContent),
          '1 photo ajoutée.',
          await b.eval(() => window.__photoStatus.join(' | ')),
        );
      },
    },
    {
      name: 'the page keeps its copy: a service worker controls it with the whole tree stored',
      run: async () => {
        await waitFor(b, () => navigator.serviceWorker && navigator.serviceWorker.controller !== null);
        const stored = await b.eval(async () => {
          const [name] = await caches.keys();
          const tree = await (await fetch('velune-tree.json')).json();
          const keys = (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname.slice(1));
          return Object.keys(tree.files).filter((f) => f !== 'index.html' && !keys.includes(f));
        });
        assert.deepEqual(stored, []);
      },
    },
    {
      name: 'the lock closes the site behind the gate',
      run: async () => {
        const since = await b.eval(() => performance.now());
        await waitFor(b, (t) => performance.now() - t > 950, [since]);
        await b.eval(() => window.scrollTo(0, 0));
        await b.click('#lock-site');
        await waitFor(b, () => document.body.classList.contains('locked'));
        const shown = await b.eval(() => {
          const gate = document.getElementById('gate').getBoundingClientRect();
          return {
            gate: !document.getElementById('gate').hidden && gate.height > 0,
            site: document.getElementById('site').getAttribute('aria-hidden'),
          };
        });
        assert.deepEqual(shown, { gate: true, site: 'true' });
      },
    },
    {
      name: 'with the relay gone, the page opens from its copy, the partner idea in it',
      run: async () => {
        await world.stopRelay();
        await b.reload();
        await unlock(b);
        assert.equal(
          await b.eval((title) => [...document.querySelectorAll('.idea-panel h3')].some((h) => h.textContent.includes(title)), IDEA),
          true,
        );
      },
    },
  ];
}
