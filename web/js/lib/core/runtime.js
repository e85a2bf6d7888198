// Which setting the page runs in (Windows host, Tauri shell, plain browser), decided once at load.

const PLATFORM_RULES = [
  [/android/i, 'android'],
  [/iphone|ipad|ipod/i, 'ios'], // some iPad user agents also name Macintosh
  [/macintosh|mac os x/i, 'macos'],
  [/windows/i, 'windows'],
];

export function detectPlatform(userAgent) {
  const ua = String(userAgent || '');
  for (const [pattern, platform] of PLATFORM_RULES) if (pattern.test(ua)) return platform;
  return 'web';
}

// `scope` is the window (or a stand-in): only its globals are read.
export function detectRuntime(scope, userAgent) {
  const host = scope.VELUNE_WINDOWS_HOST;
  const windowsHost = Boolean(host && host.secure);
  const tauri = Boolean(scope.__TAURI_INTERNALS__ || scope.__TAURI__);
  const build = scope.VELUNE_BUILD_CONFIG;
  const platform = detectPlatform(userAgent);
  const native = windowsHost || tauri;
  return {
    windowsHost,
    tauri,
    native: Object.freeze({
      enabled: native,
      platform,
      version: windowsHost ? '0.8.0-windows' : '0.1.0',
      localFirst: true,
      syncEnabled: Boolean(build && typeof build.relayUrl === 'string' && build.relayUrl !== ''),
    }),
  };
}

// Links the native window must not follow itself.
export function isExternalHref(href) {
  return /^https?:\/\//i.test(String(href || ''));
}
