// The set-up step, the window events, the window-state file and the tray on a private desktop:
// the real program, a stand-in tray host on the session bus (QV_FAKE_WATCHER) whose items'
// menus are clicked over D-Bus, and X11 tools to look at and move the windows.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, afterEach, before, describe, test } from 'node:test';

import { startDesktop, startDriver } from './desktop.mjs';
import { CALL, MAIN_READY, Session } from './webdriver.mjs';
import { sleep, until, x11Tools } from './x11_tools.mjs';

const binary = process.env.QV_PROGRAM;
const watcherBinary = process.env.QV_FAKE_WATCHER;
const lateIndicatorBus = process.env.QV_LATE_INDICATOR_BUS;
const MAIN_TITLE = 'Quorvinel - Prompt Manager';
const PALETTE_TITLE = 'Quick Prompt Palette';
const SAVED = 'Saved window state (size/position)';

let desktop;
let watcher;
const ours = new Set();  // PIDs this file started; stopped in after()

let x;
let windowOf;
let viewable;
let activeWindow;

function started(child) {
  ours.add(child.pid);
  child.on('exit', () => ours.delete(child.pid));
  return child;
}

// A process whose standard output is collected line by line.
function withLines(child) {
  child.lines = [];
  let rest = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    const parts = (rest + chunk).split('\n');
    rest = parts.pop();
    child.lines.push(...parts);
  });
  child.exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return child;
}

function startProgram(env = {}) {
  return withLines(started(spawn(binary, [], { env: { ...desktop.env, ...env }, stdio: ['ignore', 'pipe', 'inherit'] })));
}

function geometry(id) {
  const text = x('xdotool', 'getwindowgeometry', String(id));
  const [, left, top] = /Position: (-?\d+),(-?\d+)/.exec(text);
  const [, width, height] = /Geometry: (\d+)x(\d+)/.exec(text);
  return { x: Number(left), y: Number(top), width: Number(width), height: Number(height) };
}

// The tray item that registered with the watcher: its bus name and its menu's object path.
async function trayMenu() {
  const line = await until(() => watcher.lines.find((l) => l.startsWith('ITEM ')), 'tray item');
  const [, name, path] = line.split(' ');
  const reply = x('gdbus', 'call', '--session', '--dest', name, '--object-path', path, '--method',
    'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'Menu');
  return { name, path: /objectpath '([^']+)'/.exec(reply)[1] };
}

// The menu's items as {label: id}, read from the menu's layout.
function menuItems(menu) {
  const layout = x('gdbus', 'call', '--session', '--dest', menu.name, '--object-path', menu.path,
    '--method', 'com.canonical.dbusmenu.GetLayout', '0', 'int32 -1', '[]');
  const items = {};
  for (const m of layout.matchAll(/\((\d+), \{[^}]*'label': <'([^']*)'>/g)) items[m[2]] = Number(m[1]);
  return items;
}

function click(menu, label) {
  const id = menuItems(menu)[label];
  assert.ok(id !== undefined, `menu item ${label}`);
  x('gdbus', 'call', '--session', '--dest', menu.name, '--object-path', menu.path, '--method',
    'com.canonical.dbusmenu.Event', String(id), 'clicked', '<0>', '0');
}

function stateFile() {
  return join(desktop.env.LOCALAPPDATA, 'quorvinel', '.window-state.json');
}

const saves = (program) => program.lines.filter((l) => l === SAVED).length;

// Resolves once `program` has written no window-state save for a second: a save follows its
// configure events by 500 ms, and a busy machine may deliver them late.
async function savesSettled(program) {
  let count = saves(program);
  let since = Date.now();
  await until(() => {
    if (saves(program) !== count) {
      count = saves(program);
      since = Date.now();
    }
    return Date.now() - since >= 1000;
  }, 'no window-state save for a second');
  return count;
}

async function settled(program) {
  await until(() => program.lines.includes('=== Application setup complete ==='), 'set-up');
  const main = await until(() => windowOf(MAIN_TITLE), 'main window');
  await until(() => viewable(main) && activeWindow() === main, 'main window shown and focused');
  await savesSettled(program);
  return main;
}

describe('set-up, tray and window state', {
  skip: (!binary || !watcherBinary) && 'QV_PROGRAM or QV_FAKE_WATCHER is not set',
  concurrency: false,
}, () => {
  before(async () => {
    desktop = await startDesktop();
    ({ x, windowOf, viewable, activeWindow } = x11Tools(desktop.env));
    watcher = withLines(started(spawn(watcherBinary, [], { env: desktop.env, stdio: ['ignore', 'pipe', 'inherit'] })));
    await until(() => watcher.lines.includes('READY'), 'tray host');
  });
  // A test that failed with its program still running must not leave it holding the data folder
  // for the next one.
  afterEach(async () => {
    for (const pid of ours) {
      if (pid === watcher?.pid) continue;
      try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
    }
    await until(() => [...ours].every((pid) => pid === watcher?.pid), 'programs stopped');
    if (watcher) watcher.lines.length = 0;
  });
  after(() => {
    for (const pid of ours) {
      try { process.kill(pid, 'SIGKILL'); } catch { /* gone */ }
    }
    desktop?.stop();
  });

  test('the main window comes up focused, closing it hides it, the tray brings it back', async () => {
    const program = startProgram();
    const main = await settled(program);
    const palette = windowOf(PALETTE_TITLE);
    assert.ok(!palette || !viewable(palette), 'the palette stays hidden');

    x('xdotool', 'key', 'alt+F4');  // to the focused window, through the manager's binding
    await until(() => !viewable(main), 'main window hidden on close');
    await until(() => program.lines.includes('Main window hidden on close request'), 'close lines');
    assert.ok(program.lines.includes('Main window close requested; hiding to tray instead of quitting.'));
    assert.equal(program.exitCode, null, 'the program keeps running');

    const menu = await trayMenu();
    assert.deepEqual(Object.keys(menuItems(menu)), ['Quorvinel', 'Закрыть']);
    click(menu, 'Quorvinel');
    await until(() => viewable(main) && activeWindow() === main, 'main window shown again');

    click(menu, 'Закрыть');
    assert.equal(await program.exited, 0);
    watcher.lines.length = 0;  // the next run registers its own item
  });

  test('the tray icon registers also when the indicator hears of the bus after it saw the tray host', {
    skip: !lateIndicatorBus && 'QV_LATE_INDICATOR_BUS is not set',
  }, async () => {
    const program = startProgram({ LD_PRELOAD: lateIndicatorBus });
    await settled(program);
    click(await trayMenu(), 'Закрыть');
    assert.equal(await program.exited, 0);
  });

  test('a burst of moves and resizes saves once; quit saves; a restart restores', async () => {
    let program = startProgram();
    const main = await settled(program);
    const before = saves(program);
    // One xdotool for the whole burst, so that its steps stay 100 ms apart on a busy machine.
    const burst = [];
    for (let i = 0; i < 6; i++) {
      burst.push('windowmove', String(main), String(120 + 20 * i), String(90 + 10 * i));
      if (i % 2) burst.push('windowsize', String(main), String(760 + 10 * i), String(540 + 10 * i));
      burst.push('sleep', '0.1');
    }
    x('xdotool', ...burst);
    await until(() => saves(program) > before, 'the debounced save', 30000);
    assert.equal(await savesSettled(program), before + 1);
    const saved = JSON.parse(readFileSync(stateFile(), 'utf8'));
    assert.equal(saved.main.width, 810);
    assert.equal(saved.main.height, 590);
    const moved = geometry(main);

    click(await trayMenu(), 'Закрыть');
    assert.equal(await program.exited, 0);
    assert.ok(program.lines.includes('Quit selected from tray menu; saving window state and exiting app.'));
    watcher.lines.length = 0;

    program = startProgram();
    const restored = await settled(program);
    assert.deepEqual(geometry(restored), moved);
    click(await trayMenu(), 'Закрыть');
    assert.equal(await program.exited, 0);
    watcher.lines.length = 0;
  });

  test('a hidden window saves where it was last shown; a position off every monitor is brought back', async () => {
    let program = startProgram();
    let main = await settled(program);
    const before = saves(program);
    x('xdotool', 'windowmove', String(main), '333', '222');
    await until(() => saves(program) > before, 'the debounced save', 30000);
    const shown = JSON.parse(readFileSync(stateFile(), 'utf8')).main;
    x('xdotool', 'key', 'alt+F4');
    await until(() => !viewable(main), 'main window hidden on close');
    click(await trayMenu(), 'Закрыть');
    assert.equal(await program.exited, 0);
    watcher.lines.length = 0;
    const saved = JSON.parse(readFileSync(stateFile(), 'utf8')).main;
    assert.deepEqual([saved.x, saved.y, saved.width, saved.height],
      [shown.x, shown.y, shown.width, shown.height]);

    // Saved on a larger screen than this 1280x1024 one: restored onto it with its size.
    writeFileSync(stateFile(), JSON.stringify({ main: { ...saved, x: 4000, y: 3000 } }));
    program = startProgram();
    main = await settled(program);
    const placed = geometry(main);
    // The frame is not known before the window is first shown: what is fitted is the frame's
    // corner with the window's own size, so the title bar may push the bottom off by its height.
    const top = Number(/= \d+, \d+, (\d+), \d+/.exec(x('xprop', '-id', String(main), '_NET_FRAME_EXTENTS'))[1]);
    assert.ok(placed.x >= 0 && placed.y >= 0 && placed.x + placed.width <= 1280 &&
      placed.y + placed.height <= 1024 + top, `${placed.x},${placed.y} ${placed.width}x${placed.height}`);
    assert.deepEqual([placed.width, placed.height], [saved.width, saved.height]);
    click(await trayMenu(), 'Закрыть');
    assert.equal(await program.exited, 0);
    watcher.lines.length = 0;
  });

  test('the tray icon lives in one folder of the runtime folder, whatever earlier runs left', async () => {
    const folder = join(desktop.env.XDG_RUNTIME_DIR, 'quorvinel-tray');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'left-by-a-killed-run.png'), 'x');
    const temporary = mkdtempSync(join(tmpdir(), 'qv-setup-tmp-'));
    for (let run = 0; run < 2; run++) {
      const program = startProgram({ TMPDIR: temporary });
      await settled(program);
      await trayMenu();
      assert.deepEqual(readdirSync(folder), ['tray.png']);
      process.kill(program.pid, 'SIGKILL');  // no clean-up of any kind
      await program.exited;
      watcher.lines.length = 0;
    }
    assert.deepEqual(readdirSync(temporary).filter((n) => n.startsWith('quorvinel-tray')), []);
    rmSync(temporary, { recursive: true, force: true });
  });

  test('a second start on the data folder brings the first one\'s main window up and ends with 0', async () => {
    const program = startProgram();
    const main = await settled(program);
    await trayMenu();
    x('xdotool', 'key', 'alt+F4');
    await until(() => !viewable(main), 'main window hidden on close');

    const second = spawnSync(binary, [], { env: desktop.env, encoding: 'utf8', timeout: 30000 });
    assert.equal(second.status, 0, second.stderr);
    assert.ok(second.stdout.includes('Quorvinel is already running with the data folder'), second.stdout);
    assert.ok(!second.stdout.includes('Initializing database...'), 'the second copy stops before the library');
    await until(() => viewable(main) && activeWindow() === main, 'main window brought to the front');
    await sleep(500);
    assert.equal(watcher.lines.filter((l) => l.startsWith('ITEM ')).length, 1, 'one tray icon');

    click(await trayMenu(), 'Закрыть');
    assert.equal(await program.exited, 0);
    watcher.lines.length = 0;
  });

  test('without a session bus a second start is refused with status 1 and a message', async () => {
    const noBus = { DBUS_SESSION_BUS_ADDRESS: 'unix:path=/nonexistent/bus' };
    const program = startProgram(noBus);
    await settled(program);
    const second = spawnSync(binary, [], { env: { ...desktop.env, ...noBus }, encoding: 'utf8', timeout: 30000 });
    assert.equal(second.status, 1, second.stdout);
    assert.match(second.stderr, /^Quorvinel is already running with the data folder ".*"; quit it before starting another copy/m);
    assert.equal(program.exitCode, null, 'the first copy runs on');
    process.kill(program.pid, 'SIGKILL');
    await program.exited;
    // The lock goes with the process, however it ended.
    const third = startProgram(noBus);
    await settled(third);
    process.kill(third.pid, 'SIGKILL');
    await third.exited;
  });

  test('show_palette from the main page over a foreign window; quit_app ends with status 0', async () => {
    const foreign = started(spawn('xmessage', ['-title', 'foreign window', 'foreign window'], { env: desktop.env, stdio: 'ignore' }));
    const work = mkdtempSync(join(tmpdir(), 'qv-setup-e2e-'));
    const status = join(work, 'status');
    const wrapper = join(work, 'quorvinel');
    // The driver starts the program through this script, which keeps its exit status.
    writeFileSync(wrapper, `#!/bin/sh\n"${binary}" "$@"\necho $? > "${status}"\n`, { mode: 0o755 });
    const driver = await startDriver(desktop.env);
    const session = await Session.create(driver.base, { browserName: 'quorvinel', binary: wrapper });
    try {
      const handle = await session.handlesByLabel();
      // Only this listener's deliveries count: the main page has listeners of its own.
      const listen = `window.changes = [];
        const id = await call("plugin:event|listen", {event: "prompts-data-changed"});
        window.__QV_BRIDGE__.setEventSink((m) => { const e = JSON.parse(m); if (e.id === id) window.changes.push(e.event); });
        return id;`;
      for (const label of ['palette', 'main']) {
        await session.switchTo(handle[label]);
        await session.run(CALL + (label === 'main' ? MAIN_READY : '') + listen);
      }
      const other = await until(() => windowOf('foreign window'), 'foreign window');
      x('xdotool', 'windowactivate', '--sync', String(other));
      await until(() => activeWindow() === other, 'foreign window active');

      await session.switchTo(handle.main);
      assert.deepEqual(await session.run(CALL + 'return call("show_palette");'), { value: null });
      const palette = await until(() => windowOf(PALETTE_TITLE), 'palette window');
      await until(() => viewable(palette) && activeWindow() === palette, 'palette shown and focused');
      for (const label of ['main', 'palette']) {
        await session.switchTo(handle[label]);
        const seen = await session.run(`for (let i = 0; i < 30 && !window.changes.length; i++)
            await new Promise((r) => setTimeout(r, 100));
          return window.changes;`);
        assert.deepEqual(seen.value, ['prompts-data-changed'], label);
      }

      rmSync(stateFile(), { force: true });
      await session.switchTo(handle.main);
      // Sent a moment later so that this script's answer is back before the program ends; should
      // the program still win the race, the driver's failure to answer is not the test's concern.
      await session.run(CALL + 'setTimeout(() => call("quit_app"), 300); return null;').catch(() => {});
      await until(() => existsSync(status) && readFileSync(status, 'utf8').trim() !== '', 'exit status', 30000);
      assert.equal(readFileSync(status, 'utf8').trim(), '0');
      const saved = JSON.parse(readFileSync(stateFile(), 'utf8'));
      assert.ok(saved.main.width > 0 && saved.palette.width > 0);
    } finally {
      await session.close();
      try { process.kill(driver.pid, 'SIGKILL'); } catch { /* gone */ }
      try { process.kill(foreign.pid, 'SIGKILL'); } catch { /* gone */ }
      rmSync(work, { recursive: true, force: true });
    }
  });
});
