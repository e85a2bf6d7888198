// The photo layer as the main page script sees it. It is another page script, loaded after this
// one, so `VELUNE_PHOTOS` is looked up at each call; when it is missing or fails, the caller
// carries on as if there were no photos.
export function createPhotoLayer(win) {
  function attempt(name, ...args) {
    try {
      const photos = win.VELUNE_PHOTOS;
      if (photos && typeof photos[name] === 'function') return photos[name](...args);
    } catch (error) {
      console.warn(`Couche photo : ${name}`, error);
    }
    return undefined;
  }

  return Object.freeze({
    currentSelection: () => attempt('currentSelection'),
    mountEditor: (kind, item) => attempt('mountEditor', kind, item),
    closePicker: () => attempt('closePicker'),
    decorateStory: (story) => attempt('decorateStory', story),
    decorateGift: (gift) => attempt('decorateGift', gift),
    decorateBookText: (text) => attempt('decorateBookText', text),
    refreshDecorations: () => attempt('refreshDecorations'),
  });
}
