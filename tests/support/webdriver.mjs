// WebKitGTK for the tests: Debian's WebKitWebDriver starting MiniBrowser in an X server of its own
// (Xvfb), spoken to in classic WebDriver over plain HTTP; each session is one device.
import { spawn } from 'node:child_process';
import fs from 'node:fs';

export const MINIBROWSER = process.env.VELUNE_MINIBROWSER || '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

function stopper(proc) {
  const gone = new Promise((resolve) => proc.on('close', resolve));
  return async () => {
    if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
    await gone;
  };
}

// An X server on the first free display, which it names itself.
export async function startXvfb() {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  let err = '';
  proc.stderr.on('data', (c) => (err += c));
  const display = await new Promise((resolve, reject) => {
    let out = '';
    proc.stdio[3].on('data', (c) => {
      out += c;
      if (out.includes('\n')) resolve(`:${out.trim()}`);
    });
    proc.on('close', (code) => reject(new Error(`Xvfb ended (${code}): ${err}`)));
  });
  return { display, stop: stopper(proc) };
}

async function call(base, method, path, body) {
  const res = await fetch(`${base}${path}`, {
    method,
    headers: body ? { 'Content-Type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  const answer = await res.json();
  if (!res.ok) throw new Error(`${method} ${path}: ${answer.value?.error} ${answer.value?.message}`);
  return answer.value;
}

// One driver holds one session: a device each.
export async function startWebKitDriver(display, port = 4444) {
  const proc = spawn('WebKitWebDriver', [`--port=${port}`], { env: { ...process.env, DISPLAY: display }, stdio: ['ignore', 'ignore', 'pipe'] });
  let err = '';
  proc.stderr.on('data', (c) => (err += c));
  const base = `http://127.0.0.1:${port}`;
  const end = Date.now() + 20_000;
  for (;;) {
    const ready = await call(base, 'GET', '/status').catch(() => null);
    if (ready?.ready) break;
    if (Date.now() > end || proc.exitCode !== null) throw new Error(`WebKitWebDriver never became ready: ${err}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  return { base, stop: stopper(proc) };
}

// One MiniBrowser window: the driver calls the flows use (see engine-flows.mjs).
export async function openSession(driver, { width, height }) {
  const { sessionId } = await call(driver.base, 'POST', '/session', {
    capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } } },
  });
  const at = (path) => `/session/${sessionId}${path}`;
  const send = (method, path, body) => call(driver.base, method, at(path), body);
  const find = async (selector) => (await send('POST', '/element', { using: 'css selector', value: selector }))[ELEMENT];
  // The window's frame takes its share: the page gets the width asked for, or the narrowest the
  // window allows.
  await send('POST', '/window/rect', { width, height });
  const inner = await send('POST', '/execute/sync', { script: 'return window.innerWidth', args: [] });
  if (inner > width) await send('POST', '/window/rect', { width: width - (inner - width), height });
  return {
    open: (url) => send('POST', '/url', { url }),
    reload: () => send('POST', '/refresh', {}),
    async eval(fn, ...args) {
      const script = `const done = arguments[arguments.length - 1];
const args = Array.prototype.slice.call(arguments, 0, -1);
Promise.resolve().then(() => (${fn}).apply(null, args)).then(
  (v) => done({ ok: v === undefined ? null : v }),
  (e) => done({ error: String((e && e.message) || e) }));`;
      const out = await send('POST', '/execute/async', { script, args });
      if (out.error) throw new Error(out.error);
      return out.ok;
    },
    // A pointer pressed and released over the element's centre, as a finger does. WebKit's element
    // click refuses the gate's button as covered while nothing covers it (the page's own hit test
    // finds the button there).
    async click(selector) {
      const element = await find(selector);
      await send('POST', '/execute/sync', {
        script: 'arguments[0].scrollIntoView({ block: "center", behavior: "instant" })',
        args: [{ [ELEMENT]: element }],
      });
      const move = { type: 'pointerMove', duration: 0, origin: { [ELEMENT]: element }, x: 0, y: 0 };
      const press = [move, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }];
      await send('POST', '/actions', { actions: [{ type: 'pointer', id: 'finger', parameters: { pointerType: 'mouse' }, actions: press }] });
      await send('DELETE', '/actions');
    },
    type: async (selector, text) => send('POST', `/element/${await find(selector)}/value`, { text }),
    upload: async (selector, file) => send('POST', `/element/${await find(selector)}/value`, { text: file }),
    screenshot: async () => Buffer.from(await send('GET', '/screenshot'), 'base64'),
    shot: async (file) => fs.writeFileSync(file, Buffer.from(await send('GET', '/screenshot'), 'base64')),
    close: () => send('DELETE', ''),
  };
}
