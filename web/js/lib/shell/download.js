// Files the page hands to the browser's downloads: made on the device, never sent anywhere.

export const RELEASE_URL_MS = 500;

export function downloadText({ doc = document, win = window, name, text, type }) {
  const blob = new win.Blob([text], { type });
  const url = win.URL.createObjectURL(blob);
  const link = doc.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  doc.body.appendChild(link);
  link.click();
  link.remove();
  // The click has started the download by then; the object URL need not outlive it.
  win.setTimeout(() => win.URL.revokeObjectURL(url), RELEASE_URL_MS);
}
