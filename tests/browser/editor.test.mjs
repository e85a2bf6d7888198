// The content editor in the page: add, edit and delete one item of each kind, the two-step
// deletion, validation and storage failures, the calendar form's behaviours and the pickers.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { disarmed, pressTwice } from '../support/confirm.mjs';
import { CONTENT_KEY, useSite } from '../support/site-fixture.mjs';

const SHOTS = process.env.VELUNE_SHOTS || '';

const openSite = (site, options = {}) => site.open({ profile: 'quenda', reducedMotion: 'reduce', ...options });

const stored = (page) => page.evaluate((k) => JSON.parse(localStorage.getItem(k)), CONTENT_KEY);
const editorOpen = (page) => page.evaluate(() => document.getElementById('content-editor').classList.contains('is-open'));

// Presses a control that carries a dispatch attribute, as any view's control would.
async function press(page, attr, value) {
  await page.evaluate(
    ([a, v]) => {
      let el = document.getElementById('__probe');
      if (!el) {
        el = document.createElement('button');
        el.id = '__probe';
        el.type = 'button';
        el.style.cssText = 'position:fixed;left:0;top:0;z-index:1;width:2px;height:2px';
        document.body.appendChild(el);
      }
      // A second press on the same control keeps its armed state.
      if (el.getAttribute(a) === v) return;
      for (const name of [...el.getAttributeNames()]) if (name.startsWith('data-')) el.removeAttribute(name);
      el.setAttribute(a, v);
      el.textContent = 'Supprimer';
    },
    [attr, value],
  );
  await page.locator('#__probe').dispatchEvent('click');
  // The editor focuses its first field 80 ms after opening; typing before that could land elsewhere.
  if (attr === 'data-content-add' || attr === 'data-content-edit') await editorFocused(page);
}

const editorFocused = (page) => page.waitForFunction(() => document.getElementById('studio-form').contains(document.activeElement));

const field = (page, name) => page.locator(`#studio-fields [name="${name}"]`);

const editorButton = (page, name) => page.locator('#content-editor').getByRole('button', { name, exact: true });
const save = (page) =>
  page
    .locator('#content-editor')
    .getByRole('button', { name: /^(Ajouter|Enregistrer)$/ })
    .click();
const discardPrompt = (page) => page.getByRole('alertdialog', { name: 'Abandonner les modifications ?' });

// A close asked with typed changes waits for "Abandonner".
async function discardTyped(page) {
  assert.equal(await page.isVisible('#studio-discard'), true, 'asks before throwing the changes away');
  assert.equal(await editorOpen(page), true);
  await discardPrompt(page).getByRole('button', { name: 'Abandonner' }).click();
  assert.equal(await editorOpen(page), false);
}

// Each kind: the collection, the add control's fields, and the title field of the edit.
const KINDS = [
  ['story', 'storyItems', { date: '3 juin 2026', title: 'Le pique-nique', text: 'Sous le cerisier.' }],
  ['word', 'wordSets', { text: 'Bonne nuit, à demain.', category: 'LE SOIR' }],
  ['bookText', 'bookTextSets', { title: 'Lettre du quai', text: 'Premier paragraphe.\n\nSecond.' }],
  ['calendar', 'calendar', { title: 'Dîner chez Lou' }],
  [
    'book',
    'bookSets',
    { title: 'Les Vagues', author: 'Virginia Woolf', bookLink1Url: 'https://livre.example/vagues', bookLink2Url: 'javascript:alert(1)' },
  ],
  ['gift', 'giftSets', { title: 'Un carnet', category: '', link1Url: 'https://carnet.example/' }],
  ['idea', 'ideas', { title: 'Soirée crêpes', icon: '', text: 'Avec Solvane.' }],
];

describe('content editor', () => {
  const site = useSite();

  it('adds, edits and deletes one item of each kind, signed by the active profile', async () => {
    const page = await openSite(site);
    for (const [kind, collection, values] of KINDS) {
      const before = (await stored(page))?.[collection]?.length ?? null;
      await press(page, 'data-content-add', kind);
      assert.equal(await editorOpen(page), true, kind);
      assert.equal(await page.textContent('#studio-save'), 'Ajouter');
      for (const [name, value] of Object.entries(values)) await field(page, name).fill(value);
      await save(page);
      await page.waitForFunction(() => !document.getElementById('content-editor').classList.contains('is-open'));
      let record = await stored(page);
      const list = record[collection];
      if (before !== null) assert.equal(list.length, before + 1, kind);
      const item = list.at(-1);
      assert.equal(item.title ?? item.text, values.title ?? values.text, kind);
      assert.equal(item.createdBy, 'quenda');
      // Written on Quenda's device, a word or a text is hers unless she picks another author.
      if ('speaker' in item) assert.equal(item.speaker, 'Quenda', kind);
      assert.equal(item.builtIn === true, false);
      if (kind === 'book') assert.deepEqual(item.links, [{ label: 'Cultura', url: 'https://livre.example/vagues' }]);
      if (kind === 'gift') assert.equal(item.category, 'Envie');
      if (kind === 'idea') assert.deepEqual([item.icon, item.tone], ['✦', 'custom']);
      if (kind === 'word') assert.equal(item.isoDate, await page.evaluate(() => new Date().toLocaleDateString('sv')));

      await press(page, 'data-content-edit', `${kind}:${item.id}`);
      assert.equal(await page.textContent('#studio-form-eyebrow'), 'MODIFIER');
      assert.equal(await page.textContent('#studio-save'), 'Enregistrer');
      const titleField = values.title ? 'title' : 'text';
      assert.equal(await field(page, titleField).inputValue(), values[titleField]);
      await field(page, titleField).fill(`${values[titleField]} (bis)`);
      await save(page);
      await page.waitForFunction(() => !document.getElementById('content-editor').classList.contains('is-open'));
      record = await stored(page);
      const edited = record[collection].find((x) => x.id === item.id);
      assert.equal(edited[titleField], `${values[titleField]} (bis)`, kind);
      assert.equal(edited.createdAt, item.createdAt);
      assert.equal(record[collection].indexOf(edited), record[collection].length - 1);

      await press(page, 'data-content-delete', `${kind}:${item.id}`);
      assert.equal(await page.textContent('#__probe'), 'Confirmer');
      assert.ok(
        (await stored(page))[collection].some((x) => x.id === item.id),
        'one press keeps it',
      );
      await press(page, 'data-content-delete', `${kind}:${item.id}`);
      record = await stored(page);
      assert.ok(!record[collection].some((x) => x.id === item.id), kind);
      assert.ok(record.deletedItems.some((t) => t.kind === kind && t.id === item.id && t.deletedBy === 'quenda'));
    }
    assert.deepEqual(page.errors, []);
  });

  it('edits and deletes through an idea menu, and resets an armed delete after 3.2 s', async () => {
    const page = await openSite(site);
    const first = page.locator('#idea-stage .idea-panel').first();
    const id = await first.getAttribute('data-velune-id');
    await first.locator('.module-action-trigger').click();
    await page.click('#module-action-portal [data-content-edit]');
    await editorFocused(page);
    await field(page, 'title').fill('Lettre du dimanche');
    await save(page);
    assert.equal(await page.locator('#idea-stage .idea-panel h3').first().textContent(), 'Lettre du dimanche');
    const saved = (await stored(page)).ideas[0];
    assert.deepEqual([saved.id, saved.builtIn, saved.tone, saved.updatedBy], [id, true, 'letter', 'quenda']);

    await page.locator('#idea-stage .module-action-trigger').first().click();
    const del = page.locator('#module-action-portal [data-content-delete]');
    await del.click();
    assert.equal(await del.textContent(), 'Confirmer');
    assert.equal(await del.getAttribute('aria-label'), 'Confirmer la suppression');
    await disarmed(del);
    assert.equal(await del.textContent(), '× Supprimer');
    assert.equal((await pressTwice(del)).text, 'Confirmer', 'a later press arms it again');
    assert.equal(await page.locator('#idea-stage .idea-panel[data-velune-id]').count(), 5);
    assert.equal(await page.locator('#module-action-portal').isVisible(), false);
  });

  it('keeps the dialog open on a validation error and on a failed write, losing nothing', async () => {
    const page = await openSite(site);
    await press(page, 'data-content-add', 'calendar');
    await field(page, 'title').fill('Rendez-vous');
    await field(page, 'endDate').evaluate((el) => {
      el.value = '2020-01-01';
    });
    await save(page);
    assert.equal(await page.textContent('#studio-status'), 'La date de fin ne peut pas être avant la date de début.');
    assert.equal(await page.getAttribute('#studio-status', 'data-tone'), 'error');
    assert.equal(await editorOpen(page), true);

    await press(page, 'data-content-add', 'idea');
    await field(page, 'title').fill('Quota');
    await page.evaluate(() => {
      window.__setItem = Storage.prototype.setItem;
      Storage.prototype.setItem = () => {
        throw new DOMException('full', 'QuotaExceededError');
      };
    });
    await save(page);
    await page.waitForFunction(() => document.getElementById('studio-status').textContent !== '', null, { timeout: 5000 });
    assert.match(await page.textContent('#studio-status'), /^Le stockage local est plein/);
    assert.equal(await editorOpen(page), true);
    await page.evaluate(() => {
      Storage.prototype.setItem = window.__setItem;
    });
    await page.keyboard.press('Escape');
    await discardTyped(page);
    await press(page, 'data-content-add', 'word');
    await field(page, 'text').fill('Après le quota');
    await save(page);
    const record = await stored(page);
    assert.ok(
      record.ideas.some((i) => i.title === 'Quota'),
      'the earlier change is written by the next write',
    );
  });

  it('saves an edit of an item deleted meanwhile as a new item', async () => {
    const page = await openSite(site);
    const id = await page.locator('#books-real .real-book').first().getAttribute('data-velune-id');
    await press(page, 'data-content-edit', `book:${id}`);
    await press(page, 'data-content-delete', `book:${id}`);
    await press(page, 'data-content-delete', `book:${id}`);
    await field(page, 'title').fill('Revenu');
    await save(page);
    const books = (await stored(page)).bookSets;
    const again = books.find((b) => b.title === 'Revenu');
    assert.ok(again && again.id !== id);
    assert.equal(books.length, 3);
  });

  it('calendar form: kind presets, reunions, repeat presets and extra dates', async () => {
    const page = await openSite(site, { time: '2026-05-04T10:00:00' });
    await press(page, 'data-content-add', 'calendar');
    const kind = (k) => page.locator(`#studio-fields input[name="kind"][value="${k}"]`).locator('xpath=..').click();
    await field(page, 'title').fill('Mon titre');
    await kind('custody');
    assert.deepEqual(await Promise.all(['title', 'startTime', 'endTime'].map((n) => field(page, n).inputValue())), [
      'Tavrin garde Solvane',
      '19:30',
      '19:30',
    ]);
    assert.equal(await field(page, 'allDay').isChecked(), false);
    await kind('important');
    assert.equal(await field(page, 'title').inputValue(), 'Tavrin garde Solvane');
    await kind('work');
    assert.deepEqual(await Promise.all(['title', 'startTime', 'endTime'].map((n) => field(page, n).inputValue())), [
      'Travail Quenda',
      '06:30',
      '15:00',
    ]);
    await kind('reunion');
    assert.equal(await field(page, 'title').inputValue(), 'Ensemble');
    assert.equal(await field(page, 'allDay').isChecked(), true);
    assert.equal(await field(page, 'allDay').isDisabled(), true);
    assert.equal(await field(page, 'startTime').isDisabled(), true);
    assert.equal(await page.locator('[data-direction-field]').isVisible(), true);

    await page.locator('#studio-fields input[name="scheduleMode"][value="repeat"]').locator('xpath=..').click();
    assert.equal(await page.locator('#calendar-start-label .studio-field__label').textContent(), 'Première occurrence');
    await page.click('[data-repeat-preset="2:week"]');
    assert.equal(await field(page, 'repeatCount').inputValue(), '12');
    assert.equal(await page.textContent('#repeat-summary strong'), 'Tous les 2 semaines · 12 occurrences');
    assert.equal(await page.textContent('#repeat-preview'), 'Premières dates : 4 mai 2026 · 18 mai 2026 · 1 juin 2026');
    assert.match(await page.getAttribute('[data-repeat-preset="2:week"]', 'class'), /is-active/);
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/editor-calendar-repeat-1280.png` });
    await save(page);
    const reunion = (await stored(page)).calendar.at(-1);
    assert.deepEqual(
      [reunion.kind, reunion.allDay, reunion.startTime, reunion.endTime, reunion.group, reunion.repeat],
      ['reunion', true, '18:00', '20:00', 'couple', { interval: 2, unit: 'week', endMode: 'count', count: 12, until: '' }],
    );
    assert.equal(await page.textContent('#home-visit-count'), String(await page.evaluate(() => window.VELUNE_DATA.visits.length + 12)));

    await press(page, 'data-content-add', 'calendar');
    await page.locator('#studio-fields input[name="scheduleMode"][value="multiple"]').locator('xpath=..').click();
    assert.equal(await page.textContent('#multi-date-chips'), 'Aucune date supplémentaire pour le moment.');
    for (const day of ['2026-05-20', '2026-05-12', '2026-05-20']) {
      await page.click('#multi-date-draft');
      await page.click(`#romantic-picker [data-rp-date="${day}"]`);
      await page.click('#multi-date-add');
    }
    assert.deepEqual(await page.locator('#multi-date-chips .multi-date-chip strong').allTextContents(), ['12 mai 2026', '20 mai 2026']);
    assert.equal(await page.inputValue('#multi-dates-value'), '2026-05-12,2026-05-20');
    await field(page, 'title').fill('Marché');
    await save(page);
    assert.deepEqual((await stored(page)).calendar.at(-1).multiDates, ['2026-05-12', '2026-05-20']);
    assert.deepEqual(page.errors, []);
  });

  it('pickers: minute wrap-around, a month starting on Monday, Escape order', async () => {
    const page = await openSite(site, { time: '2026-06-10T10:00:00' });
    await press(page, 'data-content-add', 'word');
    await field(page, 'time').evaluate((el) => {
      el.value = '23:59';
    });
    await field(page, 'time').click();
    await page.click('[data-rp-minute-step="1"]');
    assert.equal(await page.textContent('#romantic-picker .romantic-picker__confirm'), 'Choisir 00:00');
    assert.equal(await field(page, 'time').inputValue(), '23:59', 'nothing written before confirming');
    await page.click('[data-rp-minute-step="-1"]');
    await page.click('[data-rp-minute-step="-1"]');
    await page.click('[data-rp-confirm]');
    assert.equal(await field(page, 'time').inputValue(), '23:58');
    await field(page, 'time').evaluate((el) => {
      el.value = '00:00';
    });
    await field(page, 'time').click();
    await page.click('[data-rp-minute-step="-1"]');
    await page.click('[data-rp-confirm]');
    assert.equal(await field(page, 'time').inputValue(), '23:59');

    await field(page, 'date').click(); // 2026-06-10: June 2026 starts on a Monday
    const days = page.locator('#romantic-picker .romantic-picker__day');
    assert.equal(await days.count(), 42);
    assert.equal(await days.first().getAttribute('data-rp-date'), '2026-06-01');
    assert.equal(await page.locator('#romantic-picker .is-outside').count(), 12);
    assert.match(await page.getAttribute('[data-rp-date="2026-06-10"]', 'class'), /is-selected.*is-today/);
    await page.click('[data-rp-next]');
    await page.click('[data-rp-today]');
    await page.click('[data-rp-prev]');
    assert.equal(await page.locator('#romantic-picker .romantic-picker__day').first().getAttribute('data-rp-date'), '2026-04-27');
    if (SHOTS) await page.screenshot({ path: `${SHOTS}/picker-date-1280.png` });
    await page.keyboard.press('Escape');
    assert.equal(await page.getAttribute('#romantic-picker', 'aria-hidden'), 'true');
    assert.equal(await editorOpen(page), true, 'Escape closes the picker first');
    await field(page, 'date').click();
    await page.click('[data-rp-prev]');
    await page.click('[data-rp-date="2026-06-07"]'); // a trailing day of the May grid
    assert.equal(await field(page, 'date').inputValue(), '2026-06-07');
    await page.keyboard.press('Escape');
    await discardTyped(page);
  });
  it('asks before throwing typed text away, keeps Tab inside and gives focus back to its opener', async () => {
    const page = await openSite(site);
    const opener = page.locator('article.idea-panel--add');
    await opener.click();
    await editorFocused(page);
    await page.keyboard.press('Escape');
    assert.equal(await editorOpen(page), false, 'nothing typed: Escape closes at once');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('idea-panel--add')), true, 'focus back on the opener');

    await opener.click();
    await editorFocused(page);
    await field(page, 'title').fill('Une nuit à la belle étoile');
    for (let i = 0; i < 25; i += 1) {
      await page.keyboard.press(i % 3 ? 'Tab' : 'Shift+Tab');
      assert.equal(
        await page.evaluate(() => document.getElementById('content-editor').contains(document.activeElement)),
        true,
        `Tab ${i} stays in the editor`,
      );
    }
    for (const close of [
      () => page.keyboard.press('Escape'),
      () => editorButton(page, 'Annuler').click(),
      () => editorButton(page, 'Fermer').click(),
    ]) {
      await close();
      assert.equal(await page.textContent('#studio-discard-title'), 'Abandonner les modifications ?');
      assert.equal(await page.isVisible('#studio-save'), false, 'the prompt takes the place of the buttons');
      await discardPrompt(page).getByRole('button', { name: 'Continuer' }).click();
      assert.equal(await editorOpen(page), true);
      assert.equal(await field(page, 'title').inputValue(), 'Une nuit à la belle étoile', 'nothing lost');
    }
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    assert.equal(await editorOpen(page), true, 'a second Escape goes back to the form');
    assert.equal(await page.isVisible('#studio-discard'), false);
    await editorButton(page, 'Fermer').click();
    await discardTyped(page);
    assert.equal((await stored(page))?.ideas?.some((i) => i.title === 'Une nuit à la belle étoile') ?? false, false);
    assert.deepEqual(page.errors, []);
  });

  // What the date fields show beside the ISO value the form keeps.
  const shownDate = (page, name) => field(page, name).evaluate((el) => el.parentElement.querySelector('.studio-picker-field__shown').textContent);
  for (const [kind, dateField, timeField] of [
    ['word', 'date', 'time'],
    ['bookText', 'date', 'time'],
    ['calendar', 'startDate', null],
  ]) {
    it(`a new ${kind} starts today${timeField ? ' at the time it is written' : ''}, its date shown the French way`, async () => {
      const page = await openSite(site, { time: '2026-12-16T09:47:00' });
      await press(page, 'data-content-add', kind);
      assert.equal(await field(page, dateField).inputValue(), '2026-12-16');
      assert.equal(await shownDate(page, dateField), '16 décembre 2026');
      assert.equal(await field(page, dateField).evaluate((el) => getComputedStyle(el).color), 'rgba(0, 0, 0, 0)', 'the ISO text is not drawn');
      if (timeField) assert.equal(await field(page, timeField).inputValue(), '09:47');
      // Chosen in the picker, the French date follows.
      await field(page, dateField).click();
      await page.click('[data-rp-date="2026-12-03"]');
      assert.deepEqual([await field(page, dateField).inputValue(), await shownDate(page, dateField)], ['2026-12-03', '3 décembre 2026']);
    });
  }

  it('moves the end date with the start, keeping the duration', async () => {
    const page = await openSite(site);
    await press(page, 'data-content-add', 'calendar');
    const setDate = (name, value) =>
      field(page, name).evaluate((el, v) => {
        el.value = v;
        el.dispatchEvent(new Event('input', { bubbles: true }));
        el.dispatchEvent(new Event('change', { bubbles: true }));
      }, value);
    await setDate('startDate', '2027-03-10');
    await setDate('endDate', '2027-03-12');
    await setDate('startDate', '2027-03-30');
    assert.equal(await field(page, 'endDate').inputValue(), '2027-04-01', 'three days stay three days across the month');
    assert.equal(await shownDate(page, 'endDate'), '1 avril 2027', 'the shown date follows a move of the form');
    await setDate('startDate', '2027-03-01');
    assert.equal(await field(page, 'endDate').inputValue(), '2027-03-03');
    await field(page, 'title').fill('Week-end à Dinan');
    await save(page);
    assert.equal(await editorOpen(page), false, 'saved without a refusal');
    const item = (await stored(page)).calendar.find((c) => c.title === 'Week-end à Dinan');
    assert.deepEqual([item.startDate, item.endDate], ['2027-03-01', '2027-03-03']);
  });
  it('shows a memory just saved, its date brought into the strip', async () => {
    const page = await openSite(site, { width: 390, height: 844 });
    await press(page, 'data-content-add', 'story');
    await field(page, 'date').fill('12 décembre 2026');
    await field(page, 'title').fill('La cabane de Solvane');
    await field(page, 'text').fill('Trois draps, deux chaises et une lampe de poche.');
    await save(page);
    await page.waitForFunction(() => document.getElementById('memory-title').textContent === 'La cabane de Solvane');
    const strip = await page.evaluate(() => {
      const path = document.getElementById('memory-dates');
      const active = path.querySelector('.is-active').getBoundingClientRect();
      const box = path.getBoundingClientRect();
      return {
        scrolls: path.scrollWidth > path.clientWidth,
        inside: active.left >= box.left - 1 && active.right <= box.right + 1,
        last: path.querySelector('.is-active') === [...path.querySelectorAll('[data-memory]')].at(-1),
      };
    });
    assert.deepEqual(strip, { scrolls: true, inside: true, last: true });
  });
});
