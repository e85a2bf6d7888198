// Calls into the photo layer, which loads after the main page script and may be missing or fail:
// either way the caller carries on as if nothing was there.
export function photoHook(win, name, ...args) {
  try {
    const photos = win.VELUNE_PHOTOS;
    if (photos && typeof photos[name] === 'function') return { value: photos[name](...args), ok: true };
  } catch (error) {
    console.warn(`Couche photo : ${name}`, error);
  }
  return { value: undefined, ok: false };
}
