// The real program in a session with no X display (a Wayland compositor only): the windows come
// up, the main page's hotkey registration is refused, and the program runs on until it is stopped.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, test } from 'node:test';

import { killTree, lineMatching, track } from './desktop.mjs';
import { sleep, until } from './x11_tools.mjs';

const binary = process.env.QV_PROGRAM;
const home = mkdtempSync(join(tmpdir(), 'qv-wayland-'));
after(() => rmSync(home, { recursive: true, force: true }));

test('without an X display the program runs on with the hotkey refused',
  { skip: !binary && 'QV_PROGRAM is not set' }, async () => {
    const runtime = join(home, 'runtime');
    const socket = 'wayland-qv';
    const base = { PATH: process.env.PATH, HOME: join(home, 'home'), XDG_RUNTIME_DIR: runtime };
    mkdirSync(runtime, { mode: 0o700 });  // the compositor refuses a folder others can read
    const compositor = track(spawn('weston', ['--backend=headless-backend.so', `--socket=${socket}`,
      '--idle-time=0'], { env: base, stdio: 'ignore' }), 'weston');
    await until(() => existsSync(join(runtime, socket)), 'the compositor socket', 60000);

    const program = track(spawn(binary, [], {
      env: { ...base, WAYLAND_DISPLAY: socket, GDK_BACKEND: 'wayland',
             LOCALAPPDATA: join(home, 'local'), DBUS_SESSION_BUS_ADDRESS: 'disabled:' },
      stdio: ['ignore', 'pipe', 'pipe'],
    }), 'quorvinel');
    let err = '';
    program.stderr.on('data', (chunk) => { err += chunk; });
    let exited = null;
    program.on('exit', (code, signal) => { exited = { code, signal }; });
    try {
      await lineMatching(program.stdout, /^Hotkey thread: registering /, 'the page registering the hotkey', 60000);
      await sleep(1000);
      assert.equal(exited, null, `the program ended: ${JSON.stringify(exited)}\n${err}`);
      assert.match(err, /^Cannot open X display .*; the global hotkey and pasting into other applications are off$/m);
    } finally {
      killTree(program.pid, 'SIGKILL');
      killTree(compositor.pid, 'SIGKILL');
    }
  });
