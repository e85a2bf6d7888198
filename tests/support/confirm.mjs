// Delete buttons arm on the first press and act on a second one within 3.2 s. Both presses go in
// one task of the page, so a busy machine cannot let the window lapse between them.

// Presses twice; answers what the button said once armed.
export function pressTwice(locator) {
  return locator.evaluate((el) => {
    el.click();
    const armed = { text: el.textContent, label: el.getAttribute('aria-label'), confirm: el.getAttribute('data-confirm') };
    el.click();
    return armed;
  });
}

// Waits until an armed button has gone back to rest by itself.
export async function disarmed(locator) {
  const handle = await locator.elementHandle();
  await locator.page().waitForFunction((el) => !el.hasAttribute('data-confirm'), handle);
}
