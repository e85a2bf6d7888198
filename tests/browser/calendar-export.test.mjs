// The calendar's .ics export in Chromium against the real host: the file downloaded from the
// details panel, for the next twelve months and for a range chosen with the page's date picker,
// in the categories the filter shows; and the French refusals.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import ICAL from 'ical.js';
import { waitToast } from '../support/manage-page.mjs';
import { useSite } from '../support/site-fixture.mjs';
import { CAL28_GROUPS, ICS_BAD_ORDER, ICS_NO_GROUP, cal28IcsEntries, cal28IcsText, cal28ParseDate } from '../../web/js/lib/calendar/model.js';

const NOW = new Date('2027-03-10T12:00:00+01:00');

const ITEMS = [
  {
    id: 'cal-pique',
    title: 'Pique-nique, plage; soleil\nN’oublie pas la nappe 🧺🍓',
    kind: 'reunion',
    group: 'couple',
    allDay: true,
    scheduleMode: 'single',
    startDate: '2027-06-12',
    endDate: '2027-06-13',
    updatedAt: 1,
  },
  {
    id: 'cal-loyer',
    title: 'Loyer',
    kind: 'date',
    group: 'organization',
    allDay: true,
    scheduleMode: 'repeat',
    startDate: '2027-01-31',
    repeat: { interval: 1, unit: 'month', endMode: 'count', count: 12 },
    updatedAt: 1,
  },
  {
    id: 'cal-danse',
    title: 'Cours de danse',
    kind: 'date',
    group: 'couple',
    allDay: false,
    startTime: '19:00',
    endTime: '20:30',
    scheduleMode: 'repeat',
    startDate: '2027-01-06',
    repeat: { interval: 1, unit: 'week', endMode: 'forever', count: 400 },
    updatedAt: 1,
  },
  {
    id: 'cal-nuit',
    title: 'Garde de nuit',
    kind: 'work',
    group: 'work',
    allDay: false,
    startTime: '22:00',
    endTime: '06:00',
    scheduleMode: 'single',
    startDate: '2027-03-22',
    updatedAt: 1,
  },
];
const HIDDEN = ['holiday-2027-5-1'];

describe('calendar export', () => {
  const site = useSite();

  async function openCalendar() {
    const page = await site.open({
      timezoneId: 'Europe/Paris',
      locale: 'fr-FR',
      acceptDownloads: true,
      record: { calendar: ITEMS, hiddenCalendarBuiltIns: HIDDEN },
      time: NOW,
    });
    await page.locator('#cal28-export').scrollIntoViewIfNeeded();
    page.downloads = 0;
    page.on('download', () => (page.downloads += 1));
    return page;
  }

  async function onlyFilters(page, groups) {
    await page.getByRole('button', { name: 'Filtrer', exact: true }).click();
    for (const group of CAL28_GROUPS) {
      const active = await page.locator(`[data-cal28-filter="${group}"]`).evaluate((el) => el.classList.contains('is-active'));
      if (active !== groups.includes(group)) await page.click(`[data-cal28-filter="${group}"]`);
    }
  }

  async function download(page) {
    const [file] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: 'Exporter le calendrier (.ics)' }).click()]);
    return { name: file.suggestedFilename(), bytes: fs.readFileSync(await file.path()) };
  }

  // The file the calendar model makes from what the page holds, for the same range and groups.
  async function expected(page, first, last, groups) {
    const source = await page.evaluate(() => ({
      data: JSON.parse(JSON.stringify(window.VELUNE_DATA)),
      content: window.VELUNE_APP_SYNC.exportSnapshot(),
    }));
    const entries = cal28IcsEntries(cal28ParseDate(first), cal28ParseDate(last), source, groups);
    return { text: cal28IcsText(entries, NOW.getTime()), count: entries.length };
  }

  async function pickDate(page, field, iso) {
    await page.click(field);
    await page.click('#romantic-picker [data-rp-today]');
    await page.click(`#romantic-picker [data-rp-date="${iso}"]`);
  }

  it('downloads the next twelve months of the visible categories as a calendar file', async () => {
    const page = await openCalendar();
    const groups = CAL28_GROUPS.filter((g) => g !== 'work' && g !== 'school');
    await onlyFilters(page, groups);
    assert.equal(await page.textContent('#cal28-export-groups'), 'Catégories incluses : Nous, Solvane, Repères, Fêtes, Organisation.');

    const file = await download(page);
    assert.equal(file.name, 'velune-calendrier-2027-03-10-2028-03-09.ics');
    const want = await expected(page, '2027-03-10', '2028-03-09', groups);
    assert.equal(file.bytes.toString('utf8'), want.text);
    assert.deepEqual(file.bytes, Buffer.from(want.text, 'utf8'), 'UTF-8 without a byte order mark');
    await waitToast(page, `Calendrier exporté : ${want.count} événements.`);

    const root = new ICAL.Component(ICAL.parse(file.bytes.toString('utf8')));
    const events = root.getAllSubcomponents('vevent').map((v) => new ICAL.Event(v));
    const titles = events.map((e) => e.summary);
    assert.ok(titles.includes('Pique-nique, plage; soleil\nN’oublie pas la nappe 🧺🍓'));
    assert.ok(titles.includes('Tavrin garde Solvane') && titles.includes('Ascension'));
    assert.ok(!titles.includes('Fête du Travail'), 'hidden built-in left out');
    assert.ok(!titles.includes('Garde de nuit') && !titles.some((t) => t.startsWith('Vacances ')), 'filtered categories left out');
    const danse = events.find((e) => e.summary === 'Cours de danse');
    assert.equal(danse.startDate.toString(), '2027-01-06T19:00:00');
    assert.equal(danse.component.getFirstProperty('dtstart').getParameter('tzid'), 'Europe/Paris');
    assert.ok(danse.isRecurring());
    assert.deepEqual(page.errors, []);
  });

  it('downloads a range chosen with the date picker, and refuses what it cannot export', async () => {
    const page = await openCalendar();
    await page.check('input[name="cal28-export-range"][value="custom"]');
    assert.equal(await page.inputValue('#cal28-export-from'), '2027-03-10');
    assert.equal(await page.inputValue('#cal28-export-to'), '2028-03-09');

    await pickDate(page, '#cal28-export-from', '2027-03-20');
    await pickDate(page, '#cal28-export-to', '2027-03-15');
    await page.getByRole('button', { name: 'Exporter le calendrier (.ics)' }).click();
    await waitToast(page, ICS_BAD_ORDER);

    await pickDate(page, '#cal28-export-to', '2027-03-31');
    const file = await download(page);
    assert.equal(file.name, 'velune-calendrier-2027-03-20-2027-03-31.ics');
    const want = await expected(page, '2027-03-20', '2027-03-31', CAL28_GROUPS);
    assert.equal(file.bytes.toString('utf8'), want.text);
    assert.match(want.text, /SUMMARY:Garde de nuit\r\n/);

    await onlyFilters(page, []);
    assert.equal(await page.textContent('#cal28-export-groups'), 'Aucune catégorie visible dans le filtre.');
    await page.getByRole('button', { name: 'Exporter le calendrier (.ics)' }).click();
    await waitToast(page, ICS_NO_GROUP);
    assert.equal(page.downloads, 1);
    assert.deepEqual(page.errors, []);
  });
});
