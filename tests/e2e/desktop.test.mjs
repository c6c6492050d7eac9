// The private desktop itself on a slow machine: each of its pieces is started through a stand-in
// that waits before it runs the real program, longer than a quick machine ever needs, and the
// desktop still comes up whole. The window manager's stand-in first leaves a mark on the display
// with a client of its own that then goes: the server must not start afresh when a client leaves
// (it drops whoever connects at that moment, the window manager among them).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { startDesktop, startDriver } from './desktop.mjs';

const SLOW_START_S = 12;
const shims = mkdtempSync(join(tmpdir(), 'qv-slow-pieces-'));
after(() => rmSync(shims, { recursive: true, force: true }));

test('a desktop whose server, bus, window manager and driver each start slowly still comes up, on a server that kept what an earlier client left', async () => {
  for (const piece of ['Xvfb', 'dbus-daemon', 'openbox', 'WebKitWebDriver']) {
    const real = execFileSync('sh', ['-c', `command -v ${piece}`], { encoding: 'utf8' }).trim();
    const shim = join(shims, piece);
    const mark = piece === 'openbox' ? 'xprop -root -f QV_EARLIER 8s -set QV_EARLIER kept\n' : '';
    writeFileSync(shim, `#!/bin/sh\n${mark}sleep ${SLOW_START_S}\nexec '${real}' "$@"\n`);
    chmodSync(shim, 0o755);
  }
  process.env.PATH = `${shims}:${process.env.PATH}`;
  const desktop = await startDesktop();
  try {
    const driver = await startDriver(desktop.env);
    assert.ok((await fetch(`${driver.base}/status`)).ok, 'the driver answers');
    const supported = execFileSync('xprop', ['-root', '_NET_SUPPORTED'], { env: desktop.env, encoding: 'utf8' });
    assert.match(supported, /_NET_ACTIVE_WINDOW/, 'the window manager runs on the display');
    const mark = execFileSync('xprop', ['-root', 'QV_EARLIER'], { env: desktop.env, encoding: 'utf8' });
    assert.match(mark, /"kept"/, 'the server kept what an earlier client left');
  } finally {
    desktop.stop();
  }
});
