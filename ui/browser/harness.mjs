// The browser check's harness: the built pages served on the loopback address, Debian's
// chromium driven by playwright-core, and a scripted command bridge injected before the pages'
// scripts run. Every process started here is stopped when the run ends.
import { spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

import { after, before } from 'node:test';

import { chromium } from 'playwright-core';

const uiDir = fileURLToPath(new URL('..', import.meta.url));
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.json': 'application/json' };

// The pages as CMake built them (QV_UI_DIST), else a build of our own into a temporary folder.
function pagesDir() {
  if (process.env.QV_UI_DIST && existsSync(join(process.env.QV_UI_DIST, 'index.html'))) return { dir: resolve(process.env.QV_UI_DIST) };
  const dir = mkdtempSync(join(tmpdir(), 'qv-pages-'));
  const built = spawnSync('npx', ['vite', 'build', '--outDir', dir, '--emptyOutDir', '--logLevel', 'warn'], { cwd: uiDir, stdio: 'inherit' });
  if (built.status !== 0) throw new Error('the pages did not build');
  return { dir, cleanup: () => rmSync(dir, { recursive: true, force: true }) };
}

function serve(dir) {
  const server = createServer((request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)).replace(/^(\.\.[/\\])+/, '');
    const file = join(dir, path === '/' ? 'index.html' : path);
    if (!file.startsWith(dir) || !existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    // Hashed assets may be cached, so each new page of a context skips reading them again.
    const cache = file.includes('/assets/') ? 'max-age=3600, immutable' : 'no-cache';
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'Cache-Control': cache })
      .end(readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The bridge the page finds under __QV_BRIDGE__. `answers` is the source text of a function
// (cmd, args, state) returning the value, throwing the failure, or returning a promise;
// window.__calls records every call, window.__pushEvent(name, payload) delivers an event to the
// listeners of that name.
function bridgeScript(answers, label) {
  return `(() => {
    const answer = ${answers};
    const state = { ...(window.__initialState ?? {}) };
    let sink = null, nextId = 1;
    const listeners = {};
    window.__calls = [];
    window.__bridgeState = state;
    window.__pushEvent = (event, payload = null) => {
      for (const id of listeners[event] ?? []) sink?.(JSON.stringify({ event, id, payload }));
    };
    window.__QV_BRIDGE__ = {
      label: ${JSON.stringify(label)},
      async call(cmd, args) {
        window.__calls.push({ cmd, args, at: performance.now() });
        if (cmd === 'plugin:event|listen') {
          const id = nextId++;
          (listeners[args.event] ??= []).push(id);
          return JSON.stringify({ ok: true, value: id });
        }
        if (cmd === 'plugin:event|unlisten') return JSON.stringify({ ok: true, value: null });
        try {
          const value = await answer(cmd, args, state);
          return JSON.stringify({ ok: true, value: value ?? null });
        } catch (error) {
          return JSON.stringify({ ok: false, error });
        }
      },
      setEventSink(next) { sink = next; },
    };
  })();`;
}

// `scrollbars`: draw the scroll bars, which a headless browser leaves out by default.
export async function startBrowser({ scrollbars = false } = {}) {
  const pages = pagesDir();
  const server = await serve(pages.dir);
  const base = `http://127.0.0.1:${server.address().port}`;
  const browser = await chromium.launch({
    executablePath: process.env.QV_CHROMIUM ?? '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu'],
    ignoreDefaultArgs: scrollbars ? ['--hide-scrollbars'] : [],
  });
  return {
    base,
    // The browser itself, for what a page cannot do (tracing).
    engine: browser,
    // A new page context (its own local storage). `storage`: local storage items set before the
    // page loads; `bridge`: the answer function's source text, or none for the plain preview;
    // `before`: runs on the new context before anything else is installed.
    async open(path, { bridge, label = 'main', storage = {}, colorScheme = 'light', viewport, before } = {}) {
      const context = await browser.newContext({ colorScheme, viewport: viewport ?? { width: 1280, height: 800 } });
      const errors = [];
      await context.addInitScript((items) => {
        if (sessionStorage.getItem('qv-seeded')) return;
        sessionStorage.setItem('qv-seeded', '1');
        for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
      }, storage);
      await before?.(context);
      if (bridge) await context.addInitScript(bridgeScript(bridge, label));
      const page = await context.newPage();
      page.on('pageerror', (error) => errors.push(String(error)));
      page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
      await page.goto(`${base}/${path}`);
      return { page, context, errors };
    },
    async stop() {
      await browser.close();
      server.close();
      pages.cleanup?.();
    },
  };
}

// Starts one browser for the calling test file and stops it after its last test; answers a
// holder whose `browser` is set once the file's tests run.
export function useBrowser(options) {
  const holder = {};
  before(async () => { holder.browser = await startBrowser(options); });
  after(async () => { await holder.browser?.stop(); });
  return holder;
}

// The pixels of a PNG screenshot (8 bits a channel, RGB or RGBA, not interlaced, as the browser
// writes them): `width`, `height` and `rgb(x, y)`.
export function pngPixels(png) {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const channels = { 2: 3, 6: 4 }[png[25]];
  if (png[24] !== 8 || !channels || png[28] !== 0) throw new Error('pngPixels: an 8-bit RGB or RGBA PNG, not interlaced, expected');
  const data = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.toString('latin1', at + 4, at + 8) === 'IDAT') data.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  const paeth = (a, b, c) => {
    const p = a + b - c;
    const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    for (let x = 0; x < stride; x++) {
      const value = raw[y * (stride + 1) + 1 + x];
      const left = x >= channels ? pixels[y * stride + x - channels] : 0;
      const up = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const corner = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      const predicted = [0, left, up, (left + up) >> 1, paeth(left, up, corner)][filter];
      pixels[y * stride + x] = (value + predicted) & 0xff;
    }
  }
  return {
    width,
    height,
    rgb: (x, y) => [...pixels.subarray((y * width + x) * channels, (y * width + x) * channels + 3)],
  };
}
