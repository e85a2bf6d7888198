// Helpers of the manage panel and backup browser tests: the stored record, the panel and its tabs,
// the toast.
export { CHOSEN_KEY, CONTENT_KEY } from './site-fixture.mjs';
import { CONTENT_KEY } from './site-fixture.mjs';

export const stored = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key)), CONTENT_KEY);
export const storedText = (page) => page.evaluate((key) => localStorage.getItem(key), CONTENT_KEY);
export const text = (page, selector) => page.locator(selector).first().textContent();
export const isOpen = (page) => page.evaluate(() => document.getElementById('gerer').classList.contains('is-open'));

const TABS = { content: 'Contenus', photos: 'Photos', sync: 'Profils & partage', restore: 'Restaurer', velune: 'Velune' };

// One of the panel's tabs, by its key.
export const manageTab = (page, tab) => page.getByRole('tablist', { name: 'Sections de gestion' }).getByRole('tab', { name: TABS[tab], exact: true });

export async function openManage(page, tab = null) {
  await page.locator('.site-footer').getByRole('button', { name: 'Gérer' }).click();
  await page.waitForFunction(() => document.getElementById('gerer').classList.contains('is-open'));
  if (tab) await manageTab(page, tab).click();
}

// Titles of the rows the list shows now, in order.
export const rowTitles = (page) => page.locator('#manage-list .manage-item__title').allTextContents();

// The toast's latest message once it reads `message`.
export async function waitToast(page, message) {
  await page.waitForFunction((m) => document.getElementById('content-toast').textContent === m, message);
}
