import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { detectPlatform, detectRuntime, isExternalHref } from '../../web/js/lib/core/runtime.js';

describe('platform rule', () => {
  const cases = [
    ['Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 Chrome/126 Mobile', 'android'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15', 'ios'],
    ['Mozilla/5.0 (iPad; CPU OS 17_5 like Mac OS X; Macintosh)', 'ios'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15', 'macos'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Edg/126', 'windows'],
    ['mozilla/5.0 (windows nt 10.0)', 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64) HeadlessChrome/126', 'web'],
    ['', 'web'],
    [undefined, 'web'],
  ];
  for (const [ua, want] of cases) it(`${want} for ${JSON.stringify(ua)}`, () => assert.equal(detectPlatform(ua), want));
});

describe('runtime detection', () => {
  const WIN_UA = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)';

  it('recognises the Windows host and its relay setting', () => {
    const scope = {
      VELUNE_WINDOWS_HOST: { platform: 'windows', secure: true, session: 's', version: '0.8.1' },
      VELUNE_BUILD_CONFIG: { relayUrl: 'https://relais.exemple.fr', version: 'V80.1 Windows Sync Fix' },
    };
    const { native, windowsHost } = detectRuntime(scope, WIN_UA);
    assert.equal(windowsHost, true);
    assert.deepEqual({ ...native }, { enabled: true, platform: 'windows', version: '0.8.0-windows', localFirst: true, syncEnabled: true });
    assert.equal(Object.isFrozen(native), true);
  });

  it('treats a host without secure, or a plain page, as the browser setting', () => {
    for (const scope of [{ VELUNE_WINDOWS_HOST: { secure: false } }, {}]) {
      const { native } = detectRuntime(scope, WIN_UA);
      assert.equal(native.enabled, false);
      assert.equal(native.version, '0.1.0');
      assert.equal(native.syncEnabled, false);
    }
    assert.equal(detectRuntime({ VELUNE_BUILD_CONFIG: { relayUrl: '' } }, '').native.syncEnabled, false);
  });

  it('recognises either Tauri global', () => {
    for (const scope of [{ __TAURI__: {} }, { __TAURI_INTERNALS__: {} }]) {
      const r = detectRuntime(scope, 'Mozilla/5.0 (Macintosh)');
      assert.equal(r.tauri, true);
      assert.equal(r.native.enabled, true);
      assert.equal(r.native.version, '0.1.0');
      assert.equal(r.native.platform, 'macos');
    }
  });

  it('intercepts only absolute web links', () => {
    for (const [href, want] of [
      ['https://a.fr', true],
      ['HTTP://A.FR', true],
      ['mailto:a@b.fr', false],
      ['#histoire', false],
      ['/page', false],
      [null, false],
    ]) {
      assert.equal(isExternalHref(href), want, String(href));
    }
  });
});
