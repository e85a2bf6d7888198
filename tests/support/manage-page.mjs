// Helpers of the manage panel and backup browser tests: a page past the gate with a chosen
// profile and, on its first load only, a stored record.
import { openPage, unlock } from './browser.mjs';

export const CONTENT_KEY = 'velune-user-content-v1';
export const CHOSEN_KEY = 'velune-profile-chosen-v1';

// `record`: a stored user content record, written before the first load of the context only.
export async function openSite(context, { profile = 'tavrin', record = null, width = 1280, height = 900 } = {}) {
  await context.addInitScript(
    ([contentKey, chosenKey, who, stored]) => {
      if (sessionStorage.getItem('__seeded')) return;
      sessionStorage.setItem('__seeded', '1');
      localStorage.setItem(chosenKey, who);
      if (stored) localStorage.setItem(contentKey, stored);
    },
    [CONTENT_KEY, CHOSEN_KEY, profile, record ? JSON.stringify(record) : null],
  );
  const page = await openPage(context, { width, height });
  await unlock(page);
  return page;
}

export const stored = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key)), CONTENT_KEY);
export const storedText = (page) => page.evaluate((key) => localStorage.getItem(key), CONTENT_KEY);
export const text = (page, selector) => page.locator(selector).first().textContent();
export const isOpen = (page) => page.evaluate(() => document.getElementById('gerer').classList.contains('is-open'));

export async function openManage(page, tab = null) {
  await page.locator('.site-footer [data-manage-open]').click();
  await page.waitForFunction(() => document.getElementById('gerer').classList.contains('is-open'));
  if (tab) await page.click(`[data-manage71-tab="${tab}"]`);
}

// Titles of the rows the list shows now, in order.
export const rowTitles = (page) => page.locator('#manage-list .manage-item__title').allTextContents();

// The toast's latest message once it reads `message`.
export async function waitToast(page, message) {
  await page.waitForFunction((m) => document.getElementById('content-toast').textContent === m, message);
}
