// Marks the document with the runtime and, in native windows, keeps external links and dropped
// files from navigating the application away.
import { isExternalHref } from './runtime.js';

function openOutside(url) {
  const tauri = window.__TAURI__;
  const openUrl = tauri && tauri.opener && tauri.opener.openUrl;
  try {
    const pending = typeof openUrl === 'function' ? openUrl(url) : window.open(url, '_blank', 'noopener,noreferrer');
    if (pending && typeof pending.catch === 'function') {
      pending.catch((error) => console.warn("Impossible d'ouvrir le lien externe", error));
    }
  } catch (error) {
    console.warn("Impossible d'ouvrir le lien externe", error);
  }
}

function onClick(event) {
  const target = event.target;
  const anchor = target && typeof target.closest === 'function' ? target.closest('a[href]') : null;
  if (!anchor) return;
  const href = anchor.getAttribute('href');
  if (!isExternalHref(href)) return;
  event.preventDefault();
  event.stopPropagation();
  openOutside(href);
}

function insideFileInput(target) {
  const input = target && typeof target.closest === 'function' ? target.closest('input') : null;
  return Boolean(input && String(input.type).toLowerCase() === 'file');
}

function guardDrop(event) {
  if (!insideFileInput(event.target)) event.preventDefault();
}

export function markDocument(native) {
  const root = document.documentElement;
  root.setAttribute('data-velune-runtime', native.enabled ? 'native' : 'browser');
  root.setAttribute('data-velune-platform', native.platform);
}

export function installNativeGuards() {
  const install = () => {
    document.body.classList.add('velune-native-app');
    document.addEventListener('click', onClick, true);
    window.addEventListener('dragover', guardDrop);
    window.addEventListener('drop', guardDrop);
  };
  document.addEventListener('DOMContentLoaded', install, { once: true });
}
