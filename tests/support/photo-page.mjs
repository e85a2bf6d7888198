// The photo views as the browser tests drive them: the library's status and grid, imports, the
// decrypted variants and local records, the manage panel, the story editor, viewer and picker.
import { sheetsState } from './browser.mjs';

export const records = (page) => page.evaluate(() => window.VELUNE_APP_SYNC.listPhotos());
export const status = (page) => page.textContent('#velune75-photo-status');

// Every status text and every change of the grid's card count, in the order the page saw them.
export async function watchLibrary(page) {
  await page.evaluate(() => {
    window.__library = [];
    const statusLine = document.getElementById('velune75-photo-status');
    const grid = document.getElementById('velune75-photo-grid');
    let cards = grid.querySelectorAll('.velune75-photo-card').length;
    const countCards = (nodes) => [...nodes].filter((n) => n.classList?.contains('velune75-photo-card')).length;
    // One observer for both, read record by record: changes made in one go keep their order.
    window.__libraryObserver?.disconnect();
    const observer = new MutationObserver((list) => {
      for (const r of list) {
        if (r.target === statusLine) {
          const text = [...r.addedNodes].map((n) => n.textContent).join('');
          if (window.__library.at(-1) !== text) window.__library.push(text);
          continue;
        }
        const now = cards + countCards(r.addedNodes) - countCards(r.removedNodes);
        if (now !== cards) window.__library.push(`cards:${now}`);
        cards = now;
      }
    });
    observer.observe(statusLine, { childList: true });
    observer.observe(grid, { childList: true });
    window.__libraryObserver = observer;
  });
}

export async function importFiles(page, paths, input = '#velune75-photo-files') {
  await page.setInputFiles(input, paths);
  await page.waitForFunction(() => /ajoutée/.test(document.getElementById('velune75-photo-status').textContent), null, { timeout: 60000 });
  return status(page);
}

// What a decrypted variant is: its pixel size, its bytes and the colour of one pixel.
export function variantOf(page, id, variant, at = null) {
  return page.evaluate(
    async ([photoId, name, point]) => {
      const url = await window.VELUNE_PHOTOS.objectUrl(photoId, name);
      const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
      const img = new Image();
      img.src = url;
      await img.decode();
      let pixel = null;
      if (point) {
        const canvas = document.createElement('canvas');
        canvas.width = img.naturalWidth;
        canvas.height = img.naturalHeight;
        const ctx = canvas.getContext('2d');
        ctx.drawImage(img, 0, 0);
        pixel = [...ctx.getImageData(Math.floor(point[0] * img.naturalWidth), Math.floor(point[1] * img.naturalHeight), 1, 1).data];
      }
      const text = new TextDecoder('latin1').decode(bytes);
      return {
        url,
        width: img.naturalWidth,
        height: img.naturalHeight,
        type: (await (await fetch(url)).blob()).type,
        size: bytes.length,
        text,
        pixel,
      };
    },
    [id, variant, at],
  );
}

// The encrypted records of the local database, as {key: first bytes and length}.
export const localRecords = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open('velune-media-v75', 1);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const db = open.result;
          const all = db.transaction('encrypted-blobs').objectStore('encrypted-blobs').getAll();
          all.onsuccess = async () => {
            const out = {};
            for (const r of all.result) {
              // Records hold their bytes, or a Blob when written by an earlier build.
              const bytes = new Uint8Array(r.bytes || (await r.blob.arrayBuffer()));
              out[r.key] = {
                first: bytes[0],
                size: bytes.length,
                text: new TextDecoder('latin1').decode(bytes),
                type: r.bytes ? r.type : r.blob.type,
              };
            }
            db.close();
            resolve(out);
          };
        };
      }),
  );

export async function openLibrary(page) {
  await page.locator('.site-footer [data-manage-open]').click();
  await page.waitForFunction(() => document.getElementById('gerer').classList.contains('is-open'));
  await page.click('[data-manage71-tab="photos"]');
}

export async function closeManage(page) {
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.getElementById('gerer').classList.contains('is-open'));
}

// Opens the editor of the story on screen through its own menu.
export async function editShownStory(page) {
  await page.evaluate(() => document.getElementById('histoire').scrollIntoView());
  await page.locator('#memory-actions [data-module-actions-toggle]').click();
  await page.locator('#module-action-portal [data-content-edit]').click();
  await page.locator('[data-velune-photo-block="story"]').waitFor();
}

// The viewer's title is the photo's caption; its buttons share names with the library's rows.
export const viewerButton = (page, name) => page.locator('#velune75-viewer').getByRole('button', { name, exact: true });
// A photo of the open picker, clicked once a pointer at its centre reaches it. If it never does,
// the error says what lies on top and how the picker stands, since that has been seen only on a
// loaded machine.
export async function clickPickerPhoto(page, id) {
  const selector = `[data-picker-photo="${id}"]`;
  await page.locator(selector).scrollIntoViewIfNeeded();
  const reachable = (sel) => {
    const el = document.querySelector(sel);
    if (!el) return false;
    const r = el.getBoundingClientRect();
    const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
    return Boolean(hit && el.contains(hit));
  };
  try {
    await page.waitForFunction(reachable, selector, { timeout: 20_000 });
  } catch (error) {
    const state = await page.evaluate((sel) => {
      const el = document.querySelector(sel);
      const picker = document.getElementById('velune75-picker');
      const r = el?.getBoundingClientRect();
      const hit = r && document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
      const path = [];
      for (let n = hit; n && n !== document.body; n = n.parentElement) path.push(`${n.tagName.toLowerCase()}#${n.id}.${n.className}`);
      const style = picker && getComputedStyle(picker);
      return {
        item: r && [r.x, r.y, r.width, r.height],
        hit: path,
        picker: style && {
          parent: picker.parentElement?.id || picker.parentElement?.tagName,
          position: style.position,
          z: style.zIndex,
          display: style.display,
          visibility: style.visibility,
          pointer: style.pointerEvents,
        },
        scroll: [scrollX, scrollY, innerWidth, innerHeight],
        body: document.body.className,
      };
    }, selector);
    throw new Error(`${error.message}\n${JSON.stringify({ ...state, ...(await sheetsState(page)) })}`, { cause: error });
  }
  await page.locator(selector).click();
}

// The picker's button reads "Choisir", then "Choisir (n)" once photos are selected.
export const pickerDone = (page) =>
  page
    .getByRole('dialog', { name: 'Choisir des photos' })
    .getByRole('button', { name: /^Choisir( \(\d+\))?$/ })
    .click();
