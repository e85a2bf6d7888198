// The calendar section in Chromium against the real host: the four views over the built-in
// content, cell overflow, labels, agenda notices, status line, navigation, year view and details.
import { before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { pressTwice } from '../support/confirm.mjs';
import { CONTENT_KEY, useSite } from '../support/site-fixture.mjs';
import { CAL28_GROUPS, cal28Collect, cal28Match, cal28ParseDate, cal28RangeForView, isoAdd } from '../../web/js/lib/calendar/model.js';

const VIEWS = { month: 'Mois', week: 'Semaine', agenda: 'Agenda', year: 'Année' };

describe('calendar', () => {
  const site = useSite();
  let data; // the built-in content the served tree was built with

  before(async () => {
    data = await site.data();
  });

  // The page at `today` (ISO date, read at noon), past the real gate, with the couple's items.
  async function openCalendar({ today, width = 1280, calendar = [] }) {
    const page = await site.open({
      timezoneId: 'Europe/Paris',
      locale: 'fr-FR',
      width,
      record: calendar.length ? { calendar } : null,
      time: new Date(`${today}T12:00:00+01:00`),
    });
    await page.locator('.calendar28-shell').scrollIntoViewIfNeeded();
    return page;
  }

  const text = (page, selector) => page.locator(selector).first().innerText();
  const cell = (page, iso) => page.locator(`#cal28-month .calendar28-day[data-cal28-date="${iso}"]`);
  const weekRow = (page, iso) => page.locator(`#cal28-week .calendar28-week-row[data-cal28-date="${iso}"]`);
  const setView = (page, view) => page.getByRole('tablist', { name: 'Vue du calendrier' }).getByRole('tab', { name: VIEWS[view] }).click();
  const status = (page) => page.textContent('#cal28-status');
  const period = (page) => page.textContent('#cal28-period-label');
  async function onlyFilters(page, groups) {
    await page.getByRole('button', { name: 'Filtrer', exact: true }).click();
    for (const group of CAL28_GROUPS) {
      const active = await page.locator(`[data-cal28-filter="${group}"]`).evaluate((el) => el.classList.contains('is-active'));
      if (active !== groups.includes(group)) await page.click(`[data-cal28-filter="${group}"]`);
    }
  }
  const details = (page) =>
    page.$$eval('#cal28-details-events .calendar28-detail-event', (els) =>
      els.map((el) => ({
        title: el.querySelector('strong').textContent,
        meta: el.querySelector('small').textContent,
        id: el.getAttribute('data-velune-id'),
      })),
    );

  it('starts on the week view on a narrow screen and on the month view on a wide one', async () => {
    const narrow = await openCalendar({ today: '2027-03-10', width: 390 });
    assert.equal(await narrow.locator('.calendar28-shell').evaluate((el) => el.classList.contains('is-week-mode')), true);
    assert.equal(await text(narrow, '#cal28-view-name'), 'SEMAINE');
    assert.equal(await period(narrow), '8 mars – 14 mars 2027');
    assert.deepEqual(narrow.errors, []);
    await narrow.context().close();
    const wide = await openCalendar({ today: '2027-03-10' });
    // The decor's reveal classes aside.
    const shellClasses = await wide
      .locator('.calendar28-shell')
      .evaluate((el) => [...el.classList].filter((c) => !/^(reveal-v13|vl-reveal|is-visible|vl-visible)$/.test(c)).join(' '));
    assert.equal(shellClasses, 'calendar28-shell is-month-mode is-refreshing');
    assert.equal(await period(wide), 'Mars 2027');
    assert.equal(await wide.locator('#cal28-month .calendar28-day').count(), 42);
    assert.equal(await wide.locator('#cal28-month .calendar28-day.is-today').getAttribute('data-cal28-date'), '2027-03-10');
    assert.equal(await text(wide, '#cal28-details-weekday'), "AUJOURD'HUI");
    assert.deepEqual(wide.errors, []);
  });

  it('shows the built-in reunions in the month view with their traveller', async () => {
    const visit = data.visits.find((v) => v.start !== v.end);
    const page = await openCalendar({ today: visit.start });
    const direction = visit.direction === 'tavrin_to_quenda' ? 'is-couple-tavrin' : 'is-couple-quenda';
    for (let day = visit.start; day <= visit.end; day = isoAdd(day, 1)) {
      const classes = await cell(page, day).getAttribute('class');
      assert.match(classes, new RegExp(`is-couple-day ${direction}`), day);
      assert.equal(await cell(page, day).locator('.calendar28-all-day-chip b').first().textContent(), 'Ensemble');
    }
    assert.doesNotMatch(await cell(page, isoAdd(visit.end, 1)).getAttribute('class'), /is-couple-day/);
    // The week view gives the route as the secondary line.
    await setView(page, 'week');
    const route = visit.direction === 'tavrin_to_quenda' ? 'Tavrin → Quenda' : 'Quenda → Tavrin';
    assert.equal(await weekRow(page, visit.start).locator('.calendar28-week-all-day-event small').first().textContent(), route);
    assert.deepEqual(page.errors, []);
  });

  it('shows the shifts and the custody Fridays in the week view', async () => {
    const shift = data.workSchedule[0];
    let page = await openCalendar({ today: shift.date });
    await setView(page, 'week');
    const work = weekRow(page, shift.date).locator('.calendar28-week-timed-event.cal28-work');
    assert.equal(await work.locator('small').first().textContent(), `Travail · ${shift.start}–${shift.end}`);
    assert.match(await work.locator('.calendar28-time-row').getAttribute('title'), new RegExp(`${shift.start}–${shift.end} · ${shift.role}`));
    await page.context().close();

    // The first custody Friday of a non-summer fortnight after today.
    const summer = data.custody.summerMonths;
    let friday = data.custody.normalAnchor.slice(0, 10);
    const month = (iso) => Number(iso.slice(5, 7)) - 1;
    while (friday < shift.date || summer.includes(month(friday)) || summer.includes(month(isoAdd(friday, 8)))) friday = isoAdd(friday, 14);
    page = await openCalendar({ today: friday });
    await setView(page, 'week');
    const short = (iso) => weekRow(page, iso).locator('.calendar28-week-timed-event.cal28-custody small').first().textContent();
    assert.equal(await short(friday), 'Solvane · 19:30 →');
    assert.equal(await short(isoAdd(friday, 1)), 'Solvane · 24h');
    await page.getByRole('button', { name: 'Période suivante' }).click();
    assert.equal(await short(isoAdd(friday, 3)), 'Solvane · 24h');
    assert.equal(await short(isoAdd(friday, 7)), 'Solvane · → 19:30');
    await weekRow(page, isoAdd(friday, 7)).locator('.calendar28-week-date').click();
    const custody = (await details(page)).find((d) => d.title === 'Tavrin garde Solvane');
    assert.match(custody.meta, / · ce jour : 00:00 → 19:30$/);
    // Built-in entries hide their key through the page-wide dispatch.
    const menu = page.locator('#cal28-details-events .calendar28-detail-event.cal28-custody template');
    assert.match(await menu.innerHTML(), /data-calendar-builtin-delete="custody-rule"/);
    assert.doesNotMatch(await menu.innerHTML(), /data-content-edit/);
    assert.deepEqual(page.errors, []);
  });

  it('lists a school holiday begun the month before at the top of the agenda', async () => {
    const noel = data.school.zoneB.find((p) => p.start.slice(0, 7) !== p.end.slice(0, 7));
    const page = await openCalendar({ today: noel.end });
    await setView(page, 'agenda');
    const first = page.locator('#cal28-agenda .calendar28-agenda-day').first();
    assert.equal(await first.locator('.calendar28-agenda-date').getAttribute('data-cal28-date'), noel.start);
    assert.ok((await first.locator('.calendar28-agenda-event b').allTextContents()).includes(`Vacances B · ${noel.name}`));
    assert.equal(await first.locator('.calendar28-agenda-date strong').textContent(), noel.start.slice(8));
    // Its date lies outside the displayed month, and its details still list the holiday.
    await first.locator('.calendar28-agenda-date').click();
    assert.equal(await text(page, '#cal28-details-day'), noel.start.slice(8));
    assert.ok((await details(page)).some((d) => d.title === `Vacances B · ${noel.name}`));
    assert.deepEqual(page.errors, []);
  });

  it('shows one chip, two tracks and +2 in a cell with two all-day and three timed events', async () => {
    const day = '2027-03-10';
    const calendar = [
      { id: 'a1', title: 'Rangement', group: 'organization', allDay: true, startDate: day },
      { id: 'a2', title: 'Papiers', group: 'organization', allDay: true, startDate: day },
      { id: 't1', title: 'Banque', group: 'organization', startDate: day, startTime: '09:00', endTime: '10:00' },
      { id: 't2', title: 'Poste', group: 'organization', startDate: day, startTime: '14:00', endTime: '15:30' },
      { id: 't3', title: '<img src=x onerror="window.__pwned=1">', group: 'organization', startDate: day, startTime: '22:00', endTime: '02:00' },
    ];
    const page = await openCalendar({ today: '2027-03-01', calendar });
    await onlyFilters(page, ['organization']);
    const c = cell(page, day);
    assert.equal(await c.locator('.calendar28-all-day-chip').count(), 1);
    // Same day, same group: the titles decide, so « Papiers » comes first.
    assert.equal(await c.locator('.calendar28-all-day-chip b').textContent(), 'Papiers');
    // A timed event leads with its title, its times beneath.
    assert.deepEqual(await c.locator('.calendar28-day__timed .calendar28-timed-label').allTextContents(), [
      'Banque 09:00–10:00',
      'Poste 14:00–15:30',
    ]);
    assert.equal(await c.locator('.calendar28-more').textContent(), '+2');
    assert.equal(await c.locator('.calendar28-day__compact .calendar28-dot').count(), 2);
    assert.equal(await c.locator('.calendar28-day__compact .calendar28-bar').count(), 2);
    // The overnight item continues the next morning.
    assert.equal(await cell(page, '2027-03-11').locator('.calendar28-timed-label .calendar28-timed-time').textContent(), '00:00–02:00');

    await c.click();
    assert.equal(await c.getAttribute('class'), 'calendar28-day has-events is-selected');
    const entries = await details(page);
    assert.deepEqual(
      entries.map((e) => e.id),
      ['a2', 'a1', 't1', 't2', 't3'],
    );
    assert.equal(entries[4].title, '<img src=x onerror="window.__pwned=1">');
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    const menu = await page.locator('#cal28-details-events [data-velune-id="t1"] template').innerHTML();
    assert.match(menu, /data-content-edit="calendar:t1"/);
    assert.match(menu, /data-content-delete="calendar:t1"/);
    assert.equal(
      await page.getAttribute('#cal28-details-events [data-velune-id="t1"] .module-action-trigger', 'aria-label'),
      'Actions pour cette date',
    );
    assert.deepEqual(page.errors, []);
  });

  it('hides a built-in date from the details after the second press and edits the couple’s own', async () => {
    const calendar = [
      {
        id: 'c1',
        title: 'Cinéma',
        kind: 'couple',
        group: 'couple',
        allDay: true,
        startDate: '2027-03-10',
        scheduleMode: 'single',
        multiDates: [],
        repeat: null,
      },
    ];
    const page = await openCalendar({ today: '2027-03-10', calendar });
    assert.ok((await page.locator('#cal28-month .cal28-custody').count()) > 0);
    const custody = page.locator('#cal28-details-events .calendar28-detail-event.cal28-custody');
    await custody.locator('.module-action-trigger').click();
    const hide = page.locator('#module-action-portal [data-calendar-builtin-delete="custody-rule"]');
    await hide.waitFor();
    const armed = await pressTwice(hide);
    assert.equal(armed.confirm, '1', 'the first press only arms the button');
    await page.waitForFunction(() => document.querySelectorAll('#cal28-month .cal28-custody').length === 0);
    assert.equal(await custody.count(), 0);
    const stored = await page.evaluate((key) => JSON.parse(localStorage.getItem(key)).hiddenCalendarBuiltIns, CONTENT_KEY);
    assert.deepEqual(stored, ['custody-rule']);

    await page.locator('#cal28-details-events [data-velune-id="c1"] .module-action-trigger').click();
    await page.locator('#module-action-portal [data-content-edit="calendar:c1"]').click();
    await page.waitForFunction(() => document.getElementById('content-editor').classList.contains('is-open'));
    assert.equal(await page.inputValue('#studio-form [name="title"]'), 'Cinéma');
    assert.deepEqual(page.errors, []);
  });

  it('labels the week across a year end and moves months by their first day', async () => {
    let page = await openCalendar({ today: '2026-12-31' });
    await setView(page, 'week');
    assert.equal(await period(page), '28 décembre – 3 janvier 2027');
    assert.equal(await page.locator('#cal28-week .calendar28-week-row').count(), 7);
    assert.equal(await weekRow(page, '2027-01-03').locator('.calendar28-week-date span').textContent(), 'jan');
    assert.match(await weekRow(page, '2026-12-31').locator('.calendar28-week-date').textContent(), /Aujourd'hui✦$/);
    await page.context().close();

    page = await openCalendar({ today: '2027-03-31' });
    await page.getByRole('button', { name: 'Période précédente' }).click();
    assert.equal(await period(page), 'Février 2027');
    assert.equal(await text(page, '#cal28-details-day'), '01');
    assert.equal(await text(page, '#cal28-details-month'), 'février 2027');
    assert.equal(await page.locator('#cal28-month .calendar28-day.is-selected').getAttribute('data-cal28-date'), '2027-02-01');
    await page.getByRole('button', { name: "Aujourd'hui", exact: true }).click();
    assert.equal(await period(page), 'Mars 2027');
    assert.equal(await text(page, '#cal28-details-weekday'), "AUJOURD'HUI");
    assert.deepEqual(page.errors, []);
  });

  it('keeps the selected day in the details when the view shows another week', async () => {
    const page = await openCalendar({
      today: '2027-03-10',
      calendar: [{ id: 'x', title: 'Concert', group: 'couple', allDay: true, startDate: '2027-03-24' }],
    });
    await cell(page, '2027-03-24').click();
    await setView(page, 'week');
    assert.equal(await period(page), '8 mars – 14 mars 2027');
    assert.equal(await page.locator('#cal28-week .calendar28-week-row.is-selected').count(), 0);
    assert.equal(await text(page, '#cal28-details-day'), '24');
    assert.equal(await text(page, '#cal28-details-weekday'), 'MERCREDI');
    assert.ok((await details(page)).some((d) => d.title === 'Concert'));
    assert.deepEqual(page.errors, []);
  });

  it('places the agenda’s today marker and shows its two empty notices', async () => {
    const page = await openCalendar({ today: '2027-03-27' });
    await setView(page, 'agenda');
    await onlyFilters(page, ['holiday']);
    const order = await page.$$eval('#cal28-agenda .calendar28-agenda-list > *', (els) =>
      els.map((el) => (el.classList.contains('calendar28-agenda-now') ? 'now' : el.querySelector('.calendar28-agenda-date').dataset.cal28Date)),
    );
    assert.deepEqual(order, ['2027-03-26', 'now', '2027-03-28', '2027-03-29']);
    assert.match(await page.textContent('#cal28-agenda .calendar28-agenda-now'), /^✦Aujourd'huisamedi 27 mars$/);

    await page.click('[data-cal28-filter="holiday"]');
    assert.equal(await page.locator('#cal28-agenda .calendar28-agenda-now').count(), 1);
    assert.equal(await text(page, '#cal28-agenda .calendar28-no-result--after-now strong'), 'Aucune date visible');
    await page.getByRole('button', { name: 'Période suivante' }).click();
    assert.equal(await page.locator('#cal28-agenda .calendar28-agenda-now').count(), 0);
    assert.equal(await page.textContent('#cal28-agenda'), '⌕Aucune date trouvéeEssaie un autre mot ou réactive une catégorie.');
    assert.deepEqual(page.errors, []);
  });

  it('says in the status line what the search and filters leave visible', async () => {
    // Far from the build date, so only the annual dates carry « Noël ».
    const page = await openCalendar({ today: '2031-12-10' });
    await page.getByRole('button', { name: 'Filtrer', exact: true }).click();
    assert.equal(await page.getAttribute('#cal28-tools-toggle', 'aria-expanded'), 'true');
    await page.fill('#cal28-search', '  NOËL ');
    assert.equal(await status(page), 'Recherche « noël » · 3 résultats');
    assert.deepEqual(await page.$$eval('#cal28-month .calendar28-all-day-chip b', (els) => els.map((e) => e.textContent)), [
      'Réveillon de Noël',
      'Noël',
      '2e jour de Noël · Alsace-Moselle',
    ]);
    await page.fill('#cal28-search', '');
    await page.click('[data-cal28-filter="couple"]');
    const [first, last] = cal28RangeForView('month', cal28ParseDate('2031-12-10'));
    const state = { filters: new Set(CAL28_GROUPS.filter((g) => g !== 'couple')), search: '' };
    const visible = cal28Collect(first, last, { data, content: {} }).filter((ev) => cal28Match(ev, state)).length;
    assert.equal(await status(page), `6/7 catégories · ${visible} résultat${visible > 1 ? 's' : ''}`);
    assert.equal(await page.getAttribute('[data-cal28-filter="couple"]', 'aria-pressed'), 'false');
    await page.getByRole('button', { name: 'Tout afficher' }).click();
    assert.equal(await status(page), 'Toutes les catégories sont visibles.');
    assert.equal(await page.locator('.calendar28-filter.is-active').count(), 7);
    // A press outside the calendar folds the tools away.
    await page.mouse.click(5, 5);
    assert.equal(await page.getAttribute('#cal28-tools-toggle', 'aria-expanded'), 'false');
    assert.deepEqual(page.errors, []);
  });

  it('counts events per month and per day in the year view and opens a day in the month view', async () => {
    const calendar = [{ id: 'n', title: 'Noël chez Quenda', group: 'holiday', allDay: true, startDate: '2027-12-25' }];
    const page = await openCalendar({ today: '2027-03-27', calendar });
    await setView(page, 'year');
    await onlyFilters(page, ['holiday']);
    const counts = await page.$$eval('#cal28-year .calendar28-year-count', (els) => els.map((e) => [e.textContent, e.title]));
    assert.deepEqual(
      counts.map(([n]) => Number(n)),
      [1, 1, 3, 0, 4, 0, 1, 1, 0, 1, 2, 5],
    );
    assert.deepEqual(counts[3], ['0', '0 événement']);
    assert.deepEqual(counts[11], ['5', '5 événements']);
    const day = (iso) => page.locator(`#cal28-year [data-year-date="${iso}"]`);
    assert.equal(await day('2027-12-25').getAttribute('title'), '2 événements');
    assert.equal(await day('2027-03-28').getAttribute('title'), '1 événement');
    assert.equal(await day('2027-03-30').getAttribute('title'), null);
    assert.deepEqual(
      await day('2027-12-25')
        .locator('[data-group]')
        .evaluateAll((els) => els.map((e) => e.dataset.group)),
      ['holiday'],
    );
    assert.match(await page.locator('#cal28-year .calendar28-year-month').nth(2).getAttribute('class'), /is-current-month/);
    assert.equal(await page.locator('#cal28-year [data-year-month="2"]').textContent(), 'marsce mois');
    // A March 2027 grid starts on a Monday: no empty cell before the 1st; May starts on a Saturday.
    assert.equal(await page.locator('#cal28-year .calendar28-year-month').nth(2).locator('.calendar28-year-pad').count(), 0);
    assert.equal(await page.locator('#cal28-year .calendar28-year-month').nth(4).locator('.calendar28-year-pad').count(), 5);

    await day('2027-05-17').click();
    assert.equal(await text(page, '#cal28-view-name'), 'MOIS');
    assert.equal(await period(page), 'Mai 2027');
    assert.equal(await page.locator('#cal28-month .calendar28-day.is-selected').getAttribute('data-cal28-date'), '2027-05-17');
    assert.deepEqual(
      (await details(page)).map((d) => d.title),
      ['Lundi de Pentecôte'],
    );
    await setView(page, 'year');
    await page.click('#cal28-year [data-year-month="10"]');
    assert.equal(await period(page), 'Novembre 2027');
    assert.equal(await text(page, '#cal28-details-day'), '01');
    assert.deepEqual(page.errors, []);
  });
});
