// The served document: skeleton order, style sheets and scripts, dialogs hidden at load, the
// pointer rule of the decoration layers, the stacking and breakpoints of the shell, reduced
// motion, and the paintings.
// Runs against the real host (tests/support/host.mjs). VELUNE_PAGE_URL points it at another
// server of the built tree instead (for work on the page before the host is built).
import { describe, it, before } from 'node:test';
import assert from 'node:assert/strict';
import { ORIGIN } from '../support/host.mjs';
import { useSite } from '../support/site-fixture.mjs';

const PAGE_URL = process.env.VELUNE_PAGE_URL || `${ORIGIN}/`;

const STYLE_SHEETS = [
  'style.css',
  'polish.css',
  'manage-polish.css',
  'native-v74.css',
  'photos-v75.css',
  'pairing-v76.css',
  'easy-setup-v78.css',
  'native-shell.css',
].map((n) => `assets/css/${n}`);
const SCRIPTS = [
  'assets/js/native-shell.js',
  'assets/js/velune-core-v74.js',
  'assets/js/data.js',
  'assets/js/app.js',
  'assets/js/sync-v74.js',
  'assets/js/media-sync-v75.js',
  'assets/js/photos-v75.js',
  'assets/vendor/qrcode-generator.js',
  'assets/js/qr-v76.js',
  'assets/js/admin-v74.js',
  'assets/js/polish.js',
  'assets/js/manage-polish.js',
];
const PAINTINGS = ['hero', 'story', 'reunion', 'little-things', 'calendar', 'ideas', 'reading', 'gifts', 'book-us', 'divider'].map(
  (n) => `painting-${n}.webp`,
);
const DIALOGS_OUTSIDE_SITE = [
  'profile-chooser-backdrop',
  'profile-chooser',
  'velune74-onboarding',
  'velune74-relay-dialog',
  'velune75-picker',
  'velune75-viewer',
];

const site = useSite({ host: !process.env.VELUNE_PAGE_URL });
let rawHtml;
// Most checks share one still page (reduced motion keeps software rendering fast); the pointer
// and motion checks open their own lively one.
let still;

before(async () => {
  await site.ready;
  rawHtml = await (await fetch(PAGE_URL)).text();
  still = await openPage({ reducedMotion: 'reduce' });
});

// The document as a fresh device first loads it.
async function openPage({ width = 1280, height = 800, reducedMotion = 'no-preference' } = {}) {
  const context = await site.context({ freshDevice: true, viewport: { width, height }, reducedMotion });
  const page = await context.newPage();
  await page.goto(PAGE_URL, { waitUntil: 'load' });
  return { page };
}

// Reloads the shared page at a size, so each check starts from the document as booted.
async function stillPage({ width = 1280, height = 800 } = {}) {
  await still.page.setViewportSize({ width, height });
  await still.page.goto(PAGE_URL, { waitUntil: 'load' });
  return still.page;
}

// The document as served, parsed without running its scripts (boot adds elements at run time).
function servedDocument(page, fn) {
  return page.evaluate(`(${fn})(new DOMParser().parseFromString(${JSON.stringify(rawHtml)}, 'text/html'))`);
}

// Shows the site as an unlock would, for checks on the open page's styles. An unlock finishes the
// boot first, which lays out the site's parts.
async function showSite(page) {
  await page.waitForSelector('html[data-velune-boot="ended"]', { state: 'attached' });
  await page.evaluate(() => {
    document.body.classList.remove('locked', 'manage-open');
    document.getElementById('gate').hidden = true;
    document.getElementById('site').setAttribute('aria-hidden', 'false');
  });
}

describe('document head', () => {
  it('keeps a bare <head> for the host and declares the French page', () => {
    assert.match(rawHtml, /<head>/);
    assert.match(rawHtml, /^<!doctype html>\s*<html lang="fr">/i);
  });

  it('loads the eight style sheets and the twelve scripts in their order', async () => {
    const page = await stillPage();
    const served = await servedDocument(page, (doc) => ({
      sheets: [...doc.querySelectorAll('link[rel="stylesheet"]')].map((l) => l.getAttribute('href')),
      headScripts: [...doc.head.querySelectorAll('script[src]')].length,
      scripts: [...doc.querySelectorAll('script[src]')].map((s) => ({
        src: s.getAttribute('src'),
        defer: s.defer,
        async: s.async,
        module: s.type === 'module',
        inBody: s.parentElement === doc.body,
      })),
      meta: {
        charset: doc.querySelector('meta[charset]')?.getAttribute('charset'),
        viewport: doc.querySelector('meta[name="viewport"]')?.content,
        theme: doc.querySelector('meta[name="theme-color"]')?.content,
        title: doc.title,
      },
    }));
    assert.deepEqual(served.sheets, STYLE_SHEETS);
    assert.equal(served.headScripts, 0);
    assert.deepEqual(
      served.scripts.map((s) => s.src),
      SCRIPTS,
    );
    for (const s of served.scripts) assert.deepEqual([s.src, s.defer, s.async, s.module, s.inBody], [s.src, false, false, false, true]);
    assert.deepEqual(served.meta, {
      charset: 'utf-8',
      viewport: 'width=device-width,initial-scale=1,viewport-fit=cover',
      theme: '#241924',
      title: 'Velune — Tavrin & Quenda',
    });
    const live = await page.evaluate(() => [...document.styleSheets].filter((s) => s.href).map((s) => new URL(s.href).pathname));
    assert.deepEqual(
      live.filter((p) => p.endsWith('.css')),
      STYLE_SHEETS.map((s) => `/${s}`),
    );
  });
});

describe('body skeleton', () => {
  it('lists the layers, the gate, the site and the dialogs in order, then the scripts', async () => {
    const page = still.page;
    const served = await servedDocument(page, (doc) => ({
      bodyClass: doc.body.className,
      children: [...doc.body.children].map(
        (el) => el.tagName.toLowerCase() + (el.id ? `#${el.id}` : el.classList.length ? `.${el.classList[0]}` : ''),
      ),
      ambientDots: doc.querySelectorAll('.ambient-v13 > i').length,
      ariaHidden: ['.grain', '.ambient-v13', '#cursor-aura-v15', '#floating-hearts-v15', '#app53-romance-layer', '#reading-progress'].map((s) =>
        doc.querySelector(s).getAttribute('aria-hidden'),
      ),
      site: { cls: doc.getElementById('site').className, hidden: doc.getElementById('site').getAttribute('aria-hidden') },
    }));
    assert.equal(served.bodyClass, 'locked app-v50');
    assert.deepEqual(served.children, [
      'div.grain',
      'div.ambient-v13',
      'div#reading-progress',
      'div#cursor-aura-v15',
      'div#floating-hearts-v15',
      'div#app53-romance-layer',
      'section#gate',
      'div#site',
      'div#profile-chooser-backdrop',
      'div#profile-chooser',
      'div#velune74-onboarding',
      'div#velune74-relay-dialog',
      'div#velune75-picker',
      'div#velune75-viewer',
      ...SCRIPTS.map(() => 'script'),
    ]);
    assert.equal(served.ambientDots, 6);
    assert.deepEqual(served.ariaHidden, ['true', 'true', 'true', 'true', 'true', null]);
    assert.deepEqual(served.site, { cls: 'site', hidden: 'true' });
  });

  it('puts the header, main, editor, toast and dock inside the site, and the header parts in order', async () => {
    const page = still.page;
    const served = await servedDocument(page, (doc) => {
      const site = doc.getElementById('site');
      const header = doc.getElementById('nav-dock');
      return {
        site: [...site.children].map((el) => el.id || el.tagName.toLowerCase()),
        form: doc.querySelector('#content-editor > #studio-form') !== null,
        toastRole: doc.getElementById('content-toast').getAttribute('role'),
        headerClass: header.className,
        header: [...header.children].map((el) => el.id || el.className),
        dock: {
          cls: doc.getElementById('mobile29-rail').className,
          label: doc.getElementById('mobile29-rail').getAttribute('aria-label'),
          items: [...doc.getElementById('mobile29-rail').children].map(
            (el) => el.dataset.navTarget || (el.hasAttribute('data-manage-open') ? 'manage' : '?'),
          ),
          labels: [...doc.querySelectorAll('#mobile29-rail strong')].map((s) => s.textContent),
        },
        brand: {
          href: doc.getElementById('app-home-logo').getAttribute('href'),
          label: doc.getElementById('app-home-logo').querySelector('.visually-hidden').textContent,
        },
        currentSection: doc.getElementById('app50-current-section').textContent,
        lockLabel: doc.getElementById('lock-site').getAttribute('aria-label'),
      };
    });
    assert.deepEqual(served.site, [
      'a',
      'nav-dock',
      'main',
      'content-editor-backdrop',
      'content-editor',
      'content-toast',
      'velune80-notice',
      'mobile29-rail',
    ]);
    assert.equal(served.form, true);
    assert.equal(served.toastRole, 'status');
    assert.equal(served.headerClass, 'nav-dock nav29 app50-topbar app53-topbar');
    assert.deepEqual(served.header, ['app-home-logo', 'app53-context', 'sync-mark', 'sync-mark-live', 'header-profile-chip', 'lock-site']);
    assert.deepEqual(served.dock, {
      cls: 'mobile-dock mobile29',
      label: 'Navigation principale',
      items: ['velune', 'histoire', 'calendrier', 'ensemble', 'livres', 'envies', 'livre-nous', 'manage'],
      labels: ['Velune', 'Histoire', 'Dates', 'Idées', 'Lectures', 'Envies', 'Livre', 'Gérer'],
    });
    assert.deepEqual(served.brand, { href: '#velune', label: '· Retour au Velune' });
    assert.equal(served.currentSection, 'Velune');
    assert.equal(served.lockLabel, 'Verrouiller le Velune');
  });

  it('orders the sections and dividers of main, with motion marks on exactly the motion sections', async () => {
    const page = still.page;
    const main = await servedDocument(page, (doc) =>
      [...doc.querySelector('main').children].map((el) => ({
        tag: el.tagName.toLowerCase(),
        id: el.id,
        cls: el.className,
        motion: el.getAttribute('data-motion-section'),
        hidden: el.getAttribute('aria-hidden'),
      })),
    );
    const want = [
      ['section', 'velune', 'hero hero-v7', true],
      ['section', 'prochaines-retrouvailles', 'reunion-quick-v17', false],
      ['div', '', 'chapter-divider divider-stars'],
      ['section', 'histoire', 'story-section section story-v7', true],
      ['div', '', 'chapter-divider constellation-divider'],
      ['section', 'constellation', 'constellation-section section', true],
      ['div', '', 'chapter-divider divider-train'],
      ['section', 'petits-riens', 'little-things section', true],
      ['div', '', 'chapter-divider divider-fireflies'],
      ['section', 'calendrier', 'calendar28-section section calendar50-section', true],
      ['div', '', 'chapter-divider divider-heartline'],
      ['section', 'ensemble', 'together-section section', true],
      ['div', '', 'chapter-divider divider-page'],
      ['section', 'livres', 'books-section section', true],
      ['div', '', 'chapter-divider divider-ribbon'],
      ['section', 'envies', 'intimate-section envies-section section', true],
      ['div', '', 'chapter-divider archive-book-divider'],
      ['section', 'livre-nous', 'book30-section section', true],
      ['section', 'gerer', 'manage-section manage-view manage71', false],
      ['footer', '', 'site-footer app62-footer'],
    ];
    assert.equal(main.length, want.length);
    want.forEach(([tag, id, cls, motion], i) => {
      const el = main[i];
      assert.deepEqual([el.tag, el.id, el.cls], [tag, id, cls], `main child ${i + 1}`);
      if (motion !== undefined) assert.equal(el.motion, motion ? id : null, `motion mark of #${id}`);
      if (cls.startsWith('chapter-divider')) assert.equal(el.hidden, 'true', `divider ${cls} is aria-hidden`);
    });
    assert.equal(main.find((el) => el.id === 'gerer').hidden, 'true');
  });

  it('builds the gate form as the unlock expects it', async () => {
    const page = still.page;
    const gate = await servedDocument(page, (doc) => {
      const input = doc.getElementById('password');
      const reveal = doc.getElementById('password-reveal');
      return {
        layers: [...doc.getElementById('gate').children].map((el) => el.className),
        row: [...doc.querySelector('#gate-form .gate__row').children].map((el) => el.id || el.className),
        input: [input.type, input.autocomplete, input.required, input.placeholder],
        reveal: [reveal.type, reveal.getAttribute('aria-label'), reveal.getAttribute('aria-pressed'), reveal.textContent],
        error: [doc.getElementById('gate-error').tagName, doc.getElementById('gate-error').textContent],
        hint: [doc.getElementById('hint').hidden, doc.getElementById('hint').textContent, doc.getElementById('hint-btn').textContent],
        title: doc.querySelector('#gate h1').textContent,
      };
    });
    assert.deepEqual(gate.layers, ['gate__image', 'gate__veil', 'gate__content']);
    assert.deepEqual(gate.row, ['gate__key', 'password', 'password-reveal', 'gate__enter']);
    assert.deepEqual(gate.input, ['password', 'current-password', true, 'Notre mot secret']);
    assert.deepEqual(gate.reveal, ['button', 'Afficher le mot de passe', 'false', '◌']);
    assert.deepEqual(gate.error, ['SMALL', '']);
    assert.deepEqual(gate.hint, [true, '', 'Un indice']);
    assert.equal(gate.title, 'Velune');
  });
});

describe('dialogs at load', () => {
  it('starts every dialog hidden, in the served document and once the page has booted', async () => {
    const page = await stillPage();
    const served = await servedDocument(page, (doc) => ({
      outside: [...doc.body.children]
        .filter(
          (el) =>
            el.id &&
            el.id !== 'site' &&
            el.tagName === 'DIV' &&
            el.getAttribute('aria-hidden') !== null &&
            !el.matches('.grain, .ambient-v13, #cursor-aura-v15, #floating-hearts-v15, #app53-romance-layer'),
        )
        .map((el) => [el.id, el.hidden, el.getAttribute('aria-hidden')]),
      inside: ['content-editor', 'gerer', 'book30-reader'].map((id) => [
        id,
        doc.getElementById(id).getAttribute('aria-hidden'),
        doc.getElementById(id).classList.contains('is-open'),
      ]),
      sheet: [doc.getElementById('manage71-create').hidden, doc.getElementById('manage71-create').getAttribute('aria-hidden')],
    }));
    assert.deepEqual(
      served.outside,
      DIALOGS_OUTSIDE_SITE.map((id) => [id, true, 'true']),
    );
    assert.deepEqual(served.inside, [
      ['content-editor', 'true', false],
      ['gerer', 'true', false],
      ['book30-reader', 'true', false],
    ]);
    assert.deepEqual(served.sheet, [true, 'true']);

    const shown = await page.evaluate(
      (ids) =>
        ids.filter((id) => {
          const el = document.getElementById(id);
          return el && getComputedStyle(el).display !== 'none' && el.getClientRects().length > 0;
        }),
      [...DIALOGS_OUTSIDE_SITE, 'content-editor', 'gerer', 'book30-reader', 'manage71-create', 'content-editor-backdrop'],
    );
    assert.deepEqual(
      shown.filter((id) => id !== 'content-editor-backdrop'),
      [],
    );
    const backdropVisible = await page.evaluate(() => getComputedStyle(document.getElementById('content-editor-backdrop')).visibility);
    assert.equal(backdropVisible, 'hidden');
  });
});

describe('layers and pointer events', () => {
  it('shows only the gate while locked, and only the site once open', async () => {
    const page = await stillPage();
    const state = () =>
      page.evaluate(() => {
        const gate = getComputedStyle(document.getElementById('gate'));
        const site = getComputedStyle(document.getElementById('site'));
        const r = document.getElementById('lock-site').getBoundingClientRect();
        const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
        return {
          gate: gate.display !== 'none' && gate.visibility === 'visible',
          site: site.visibility,
          lockReachable: document.getElementById('lock-site').contains(hit),
          scrollLocked: getComputedStyle(document.body).overflowY === 'hidden',
        };
      });
    assert.deepEqual(await state(), { gate: true, site: 'hidden', lockReachable: false, scrollLocked: true });
    await showSite(page);
    assert.deepEqual(await state(), { gate: false, site: 'visible', lockReachable: true, scrollLocked: false });
  });

  it('never lets a decoration layer take the pointer', async () => {
    const page = await stillPage();
    await showSite(page);
    const decor = await page.evaluate(() => {
      const selectors = [
        '.grain',
        '.ambient-v13',
        '#cursor-aura-v15',
        '#floating-hearts-v15',
        '#app53-romance-layer',
        '#reading-progress',
        '.hero__charms',
        '.hero__charms i',
        '.title-petals',
        '.title-vignette',
        '.tiny-heart',
        '.constellation-glints',
        '.little-live-scene__fireflies',
        '.little-live-scene__path',
        '.little-live-scene__garden',
        'body',
      ];
      return selectors.map((s) => [
        s,
        s === 'body' ? getComputedStyle(document.body, '::before').pointerEvents : getComputedStyle(document.querySelector(s)).pointerEvents,
      ]);
    });
    for (const [selector, value] of decor) assert.equal(value, 'none', `${selector} takes no pointer events`);
  });

  it('lets clicks through the grain, the glyphs and the bursts to the dock and a card button', async () => {
    const { page } = await openPage();
    for (const width of [390, 1280]) {
      await page.setViewportSize({ width, height: 800 });
      await page.goto(PAGE_URL, { waitUntil: 'load' });
      await showSite(page);
      // A drifting glyph, a burst heart and a click heart placed right over each target.
      const hits = await page.evaluate(() => {
        const targets = [
          document.querySelector('#mobile29-rail a[data-nav-target="livres"]'),
          document.getElementById('lock-site'),
          document.getElementById('header-profile-chip'),
        ];
        return targets.map((target) => {
          const r = target.getBoundingClientRect();
          const x = r.left + r.width / 2;
          const y = r.top + r.height / 2;
          const glyph = Object.assign(document.createElement('span'), { className: 'app53-float app53-float--0', textContent: '♡' });
          glyph.style.cssText = `position:fixed;left:${x - 20}px;top:${y - 20}px;bottom:auto;font-size:40px;animation:none;opacity:1`;
          document.getElementById('app53-romance-layer').append(glyph);
          const burst = Object.assign(document.createElement('span'), { textContent: '✦' });
          burst.style.cssText = `left:${x}px;top:${y}px;animation:none;opacity:1;font-size:40px`;
          document.getElementById('floating-hearts-v15').append(burst);
          const heart = Object.assign(document.createElement('span'), { className: 'app53-click-heart', textContent: '♡' });
          heart.style.cssText = `left:${x}px;top:${y}px;animation:none;opacity:1;font-size:40px`;
          document.body.append(heart);
          const hit = document.elementFromPoint(x, y);
          glyph.remove();
          burst.remove();
          heart.remove();
          return [target.id || target.dataset.navTarget, target.contains(hit)];
        });
      });
      for (const [name, reached] of hits) assert.equal(reached, true, `${name} is reachable at ${width} px`);
    }
  });

  it('stacks the chrome above the particles and the dialogs above the chrome', async () => {
    const page = await stillPage();
    const levels = await page.evaluate(() => {
      const z = (s) => getComputedStyle(document.querySelector(s)).zIndex;
      return {
        grain: z('.grain'),
        ambient: z('.ambient-v13'),
        romance: z('#app53-romance-layer'),
        aura: z('#cursor-aura-v15'),
        header: z('#nav-dock'),
        dock: z('#mobile29-rail'),
        toast: z('#content-toast'),
        progress: z('#reading-progress'),
        gate: z('#gate'),
        manage: z('#gerer'),
        editorBackdrop: z('#content-editor-backdrop'),
        editor: z('#content-editor'),
        chooserBackdrop: z('#profile-chooser-backdrop'),
        chooser: z('#profile-chooser'),
        readerBackdrop: z('#book30-reader-backdrop'),
        reader: z('#book30-reader'),
        bursts: z('#floating-hearts-v15'),
        onboarding: z('#velune74-onboarding'),
        relay: z('#velune74-relay-dialog'),
        picker: z('#velune75-picker'),
        viewer: z('#velune75-viewer'),
      };
    });
    assert.deepEqual(levels, {
      grain: '9998',
      ambient: '0',
      romance: '38',
      aura: '850',
      header: '950',
      dock: '970',
      toast: '980',
      progress: '1000',
      gate: '1500',
      manage: '1500',
      editorBackdrop: '1650',
      editor: '1660',
      chooserBackdrop: '1850',
      chooser: '1860',
      readerBackdrop: '1900',
      reader: '1910',
      bursts: '2350',
      onboarding: '2500',
      relay: '2600',
      picker: '2800',
      viewer: '2800',
    });
    await page.setViewportSize({ width: 390, height: 844 });
    assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('app53-romance-layer')).zIndex), '36');
  });
});

describe('shell breakpoints', () => {
  it('moves the header between two rows and one, and the dock between tab bar and rail', async () => {
    const cases = [
      { width: 699, brandLines: false, rows: 2, rail: false },
      { width: 700, brandLines: true, rows: 2, rail: false },
      { width: 941, brandLines: true, rows: 1, rail: false },
      { width: 1100, brandLines: true, rows: 1, rail: true },
    ];
    const page = await stillPage();
    await showSite(page);
    for (const want of cases) {
      await page.setViewportSize({ width: want.width, height: 800 });
      const got = await page.evaluate(() => {
        const top = (id) => Math.round(document.getElementById(id).getBoundingClientRect().top);
        const dock = document.getElementById('mobile29-rail').getBoundingClientRect();
        return {
          brandLines: getComputedStyle(document.querySelector('.app53-brand__lines')).display !== 'none',
          rows: top('header-profile-chip') > top('app-home-logo') + 20 ? 2 : 1,
          rail: dock.width === 88 && dock.left === 0 && Math.round(dock.top) === 72,
          sitePad: getComputedStyle(document.getElementById('site')).paddingLeft,
        };
      });
      assert.deepEqual(
        { brandLines: got.brandLines, rows: got.rows, rail: got.rail, sitePad: got.sitePad },
        { brandLines: want.brandLines, rows: want.rows, rail: want.rail, sitePad: want.rail ? '88px' : '0px' },
        `at ${want.width} px`,
      );
    }
  });

  it('lays the gate out as a bottom sheet, a corner card, then a two-column composition', async () => {
    const cases = [
      { width: 390, height: 844, want: 'sheet' },
      { width: 800, height: 800, want: 'corner' },
      { width: 1280, height: 800, want: 'column' },
    ];
    const page = await stillPage();
    for (const { width, height, want } of cases) {
      await page.setViewportSize({ width, height });
      const box = await page.evaluate(() => {
        const r = document.querySelector('.gate__content').getBoundingClientRect();
        return { left: r.left, right: r.right, bottom: r.bottom, width: r.width };
      });
      const got =
        box.left === 0 && Math.round(box.right) === width && Math.round(box.bottom) === height
          ? 'sheet'
          : Math.round(box.left) === 28 && Math.round(box.bottom) === height - 28
            ? 'corner'
            : box.left > width * 0.5
              ? 'column'
              : JSON.stringify(box);
      assert.equal(got, want, `gate at ${width} px`);
    }
  });
});

describe('reduced motion', () => {
  const ANIMATED = [
    '.gate__image',
    '.hero__bg',
    '.ambient-v13 i',
    '.tiny-train',
    '.story-vignette__letter',
    '.divider-fireflies .firefly',
    '.site-footer__ornament i',
  ];
  const MOVING = ['#app53-romance-layer', '#floating-hearts-v15', '#cursor-aura-v15', '.hero__charms'];
  const look = (page) =>
    page.evaluate(
      ({ animated, moving }) => ({
        animations: animated.map((s) => getComputedStyle(document.querySelector(s)).animationName),
        displays: moving.map((s) => getComputedStyle(document.querySelector(s)).display),
        smooth: getComputedStyle(document.documentElement).scrollBehavior,
      }),
      { animated: ANIMATED, moving: MOVING },
    );

  it('stops every animation and hides the moving decoration when asked, and only then', async () => {
    const page = await stillPage();
    await showSite(page);
    const reduced = await look(page);
    assert.deepEqual(reduced, { animations: ANIMATED.map(() => 'none'), displays: MOVING.map(() => 'none'), smooth: 'auto' });

    const lively = await openPage();
    await showSite(lively.page);
    const normal = await look(lively.page);
    normal.animations.forEach((name, i) => assert.notEqual(name, 'none', `${ANIMATED[i]} moves without the request`));
    normal.displays.forEach((d, i) => assert.notEqual(d, 'none', `${MOVING[i]} shows without the request`));
    assert.equal(normal.smooth, 'smooth');
  });
});

describe('paintings', () => {
  it('loads all ten paintings, and each painted section names its own', async () => {
    const page = await stillPage();
    const sizes = await page.evaluate(
      (names) =>
        Promise.all(
          names.map(
            (name) =>
              new Promise((resolve) => {
                const img = new Image();
                img.onload = () => resolve([name, img.naturalWidth, img.naturalHeight]);
                img.onerror = () => resolve([name, 0, 0]);
                img.src = `assets/images/${name}`;
              }),
          ),
        ),
      PAINTINGS,
    );
    for (const [name, w, h] of sizes) assert.ok(w > 0 && h > 0, `${name} decodes`);

    const backdrops = await page.evaluate(() => {
      const bg = (s) => getComputedStyle(document.querySelector(s)).backgroundImage.match(/painting-[a-z-]+\.webp/g) ?? [];
      return {
        histoire: bg('#histoire'),
        'petits-riens': bg('#petits-riens'),
        calendrier: bg('#calendrier'),
        livres: bg('#livres'),
        'livre-nous': bg('#livre-nous'),
        constellation: bg('#constellation'),
        ensemble: bg('#ensemble'),
        envies: bg('#envies'),
        hero: bg('.hero__bg'),
        reunions: bg('#prochaines-retrouvailles'),
        gate: bg('.gate__image'),
        footer: bg('.site-footer'),
      };
    });
    assert.deepEqual(backdrops, {
      histoire: ['painting-story.webp'],
      'petits-riens': ['painting-little-things.webp'],
      calendrier: ['painting-calendar.webp'],
      livres: ['painting-reading.webp'],
      'livre-nous': ['painting-book-us.webp'],
      constellation: ['painting-divider.webp'],
      ensemble: ['painting-ideas.webp'],
      envies: ['painting-gifts.webp'],
      hero: ['painting-hero.webp'],
      reunions: ['painting-reunion.webp'],
      gate: ['painting-hero.webp'],
      footer: ['painting-divider.webp'],
    });

    // The framed paintings of the hero are real images in the page.
    await showSite(page);
    const frames = await page.evaluate(async () => {
      const imgs = [...document.querySelectorAll('.hero-frame img')];
      await Promise.all(
        imgs.map((img) =>
          img.complete
            ? null
            : new Promise((r) => {
                img.onload = r;
                img.onerror = r;
              }),
        ),
      );
      return imgs.map((img) => img.naturalWidth > 0);
    });
    assert.deepEqual(frames, [true, true, true]);
  });
});
