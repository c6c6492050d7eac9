// The global hotkey of the real program on a private desktop: keys pressed through XTest
// (xdotool) over another application's window (xmessage), another X client holding combinations
// (QV_KEY_GRABBER), and the hotkey commands called through the bridge as the main page calls them.
// The driver starts the program through a wrapper that keeps its output and exit status.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startDesktop, startDriver, track } from './desktop.mjs';
import { CALL, MAIN_READY, Session } from './webdriver.mjs';
import { sleep, until, x11Tools } from './x11_tools.mjs';

// The program's own standard error: the web processes it starts share the stream, and their
// toolkit warnings (an accessibility bus that is slow to answer on a loaded machine) are not ours.
function ownStderr(text) {
  return text.split('\n')
    .filter((line) => line.trim() !== '' && !/^\(WebKit\w*Process:\d+\)/.test(line))
    .join('\n');
}

const binary = process.env.QV_PROGRAM;
const grabberBinary = process.env.QV_KEY_GRABBER;
const PALETTE_TITLE = 'Quick Prompt Palette';
const PRESS_LINE = '🔥 HOTKEY TRIGGERED! 🔥 Showing palette...';
const TAKEN = 'Failed to register hotkey: This hotkey combination is already in use by another '
  + 'application. Try using F-keys (F1-F12) with modifiers, or less common key combinations.';
const CTRL_ALT_K = { ctrl: true, shift: false, alt: true, vk: 75 };

let desktop;
let work;
let program;
let holder;
let tools;
const x = (...args) => tools.x(...args);

function storedHotkey() {
  const db = join(desktop.env.LOCALAPPDATA, 'quorvinel', 'prompts.db');
  return x('sqlite3', db, "SELECT value FROM settings WHERE key = 'hotkey'").trim();
}

// Another X client grabbing `keys`; resolves to the client once it said GRABBED or REFUSED.
async function grab(modifiers, key) {
  const child = track(spawn(grabberBinary, [modifiers, key], { env: desktop.env, stdio: ['ignore', 'pipe', 'inherit'] }),
    'key grabber');
  let text = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => { text += chunk; });
  child.answer = await until(() => /^(GRABBED|REFUSED)$/m.exec(text)?.[1], 'key grabber');
  return child;
}

function stop(child) {
  try { process.kill(child.pid, 'SIGKILL'); } catch { /* gone */ }
}

// The program under the driver, with its standard output and error in files.
async function launch() {
  const run = mkdtempSync(join(work, 'run-'));
  const files = { out: join(run, 'out'), err: join(run, 'err'), status: join(run, 'status') };
  const wrapper = join(run, 'quorvinel');
  writeFileSync(wrapper, `#!/bin/sh\n"${binary}" "$@" >"${files.out}" 2>"${files.err}"\necho $? > "${files.status}"\n`,
    { mode: 0o755 });
  const driver = await startDriver(desktop.env);
  const session = await Session.create(driver.base, { browserName: 'quorvinel', binary: wrapper });
  const handle = await session.handlesByLabel();
  const inPage = async (label, body) => {
    await session.switchTo(handle[label]);
    return session.run(CALL + body);
  };
  const read = (file) => (existsSync(file) ? readFileSync(file, 'utf8') : '');
  return {
    lines: () => read(files.out).split('\n').filter(Boolean),
    stderr: () => read(files.err),
    status: () => read(files.status).trim(),
    call: (command, args = {}) => inPage('main', `return call(${JSON.stringify(command)}, ${JSON.stringify(args)});`),
    // Both pages collect the two events the hotkey sends, in the order they arrive, once the main
    // page has started (and registered the hotkey, as it does at start).
    async listen() {
      for (const label of ['palette', 'main']) {
        // Only this test's own listeners count: the page listens to both events as well.
        await inPage(label, `${label === 'main' ? MAIN_READY : ''} window.seen = [];
          const mine = new Set();
          window.__QV_BRIDGE__.setEventSink((m) => {
            const message = JSON.parse(m);
            if (mine.has(message.id)) window.seen.push(message.event);
          });
          mine.add(Number(await call("plugin:event|listen", {event: "prompts-data-changed"})));
          mine.add(Number(await call("plugin:event|listen", {event: "hotkey-triggered"})));
          return null;`);
      }
    },
    async seen(label) { return (await inPage(label, 'return window.seen;')).value; },
    // Sent a moment later so that this script's answer is back before the program ends; should
    // the program still win the race, the driver's failure to answer is not the test's concern.
    quitSoon: () => inPage('main', 'setTimeout(() => call("quit_app"), 300); return null;').catch(() => {}),
    async close() {
      await session.close();
      stop({ pid: driver.pid });
    },
  };
}

// Brings the other application to the front, as the user working in it.
async function workInForeign() {
  const other = await until(() => tools.windowOf('foreign window'), 'foreign window');
  x('xdotool', 'windowactivate', '--sync', String(other));
  await until(() => tools.activeWindow() === other, 'foreign window active');
  return other;
}

const presses = () => program.lines().filter((l) => l === PRESS_LINE).length;

// Presses `keys` over the other application and waits for the palette to be shown and focused
// and for both pages to have both events once more; then hides the palette unless told not to.
async function pressOpensPalette(keys, { hide = true } = {}) {
  const before = { presses: presses(), main: (await program.seen('main')).length };
  x('xdotool', 'key', keys);
  await until(() => presses() === before.presses + 1, `press line for ${keys}`);
  const palette = await until(() => tools.windowOf(PALETTE_TITLE), 'palette window');
  await until(() => tools.viewable(palette) && tools.activeWindow() === palette, `palette shown and focused by ${keys}`);
  for (const label of ['main', 'palette']) {
    const seen = await until(async () => {
      const all = await program.seen(label);
      return all.length >= before.main + 2 && all;
    }, `events in ${label}`);
    assert.deepEqual(seen.slice(-2), ['prompts-data-changed', 'hotkey-triggered'], label);
  }
  if (hide) assert.deepEqual(await program.call('hide_palette'), { value: null });
}

// Presses `keys` over the other application; nothing of ours answers.
async function pressDoesNothing(keys) {
  const other = await workInForeign();
  const before = presses();
  x('xdotool', 'key', keys);
  await sleep(500);
  assert.equal(presses(), before, `${keys} reached the program`);
  assert.equal(tools.activeWindow(), other);
}

describe('global hotkey', {
  skip: (!binary || !grabberBinary) && 'QV_PROGRAM or QV_KEY_GRABBER is not set',
  concurrency: false,
}, () => {
  before(async () => {
    desktop = await startDesktop();
    tools = x11Tools(desktop.env);
    work = mkdtempSync(join(tmpdir(), 'qv-hotkey-e2e-'));
    track(spawn('xmessage', ['-title', 'foreign window', 'foreign window'], { env: desktop.env, stdio: 'ignore' }), 'xmessage');
    // Held before the program starts, so that the main page's own registration is refused.
    holder = await grab('ctrl+shift', 'space');
    program = await launch();
    await program.listen();
  });
  after(async () => {
    await program?.close();
    desktop?.stop();
    if (work) rmSync(work, { recursive: true, force: true });
  });

  test('a combination another client holds: the registration is refused and no success is printed', async () => {
    assert.equal(holder.answer, 'GRABBED');
    assert.ok(program.lines().includes('=== register_hotkey command called ==='));  // the page's, at start
    assert.deepEqual(await program.call('register_hotkey'), { rejected: TAKEN, type: 'string' });
    assert.ok(!program.lines().includes('Hotkey registered successfully'));
    stop(holder);
  });

  test('nothing answers before register_hotkey; then a press over another application brings up the focused palette, with the lock keys too', async () => {
    await until(async () => (await grab('ctrl+shift', 'space').then((g) => { stop(g); return g.answer; })) === 'GRABBED',
      'the other client gone');
    await pressDoesNothing('ctrl+shift+space');
    assert.deepEqual(await program.call('register_hotkey'), { value: null });
    const lines = program.lines();
    assert.ok(lines.includes('Hotkey thread: registering ctrl=true, shift=true, alt=false, vk=0x20'));
    assert.ok(lines.includes('Hotkey registered successfully'));

    for (const lock of [null, 'Num_Lock', 'Caps_Lock']) {
      const other = await workInForeign();
      if (lock) x('xdotool', 'key', lock);
      await pressOpensPalette('ctrl+shift+space', { hide: false });
      if (lock) x('xdotool', 'key', lock);
      // The press recorded the other application as the target: picking a prompt goes back there.
      const before = program.lines().length;
      assert.deepEqual(await program.call('insert_and_hide', { id: 'none', text: '' }), { value: null });
      assert.ok(program.lines().slice(before).includes('Target window regained focus'), lock ?? 'no lock');
      assert.equal(tools.activeWindow(), other);
    }
  });

  test('unregister_hotkey stops the thread; the combination is free for others', async (t) => {
    const before = program.lines().length;
    const started_at = Date.now();
    assert.deepEqual(await program.call('unregister_hotkey'), { value: null });
    t.diagnostic(`unregister_hotkey answered in ${Date.now() - started_at} ms`);
    assert.deepEqual(program.lines().slice(before), [
      '=== unregister_hotkey command called ===',
      'Stop flag detected, exiting hotkey thread',
      'Hotkey thread exiting...',
      'Hotkey thread finished successfully',
      '=== unregister_hotkey command completed ===',
    ]);
    const other = await grab('ctrl+shift', 'space');
    assert.equal(other.answer, 'GRABBED');
    stop(other);
  });

  test('register_hotkey_with_spec switches to Ctrl+Alt+K and stores it; a taken one keeps it', async () => {
    assert.deepEqual(await program.call('register_hotkey'), { value: null });
    assert.deepEqual(await program.call('register_hotkey_with_spec', { spec: CTRL_ALT_K }), { value: null });
    await pressDoesNothing('ctrl+shift+space');
    await workInForeign();
    await pressOpensPalette('ctrl+alt+k');
    assert.equal(storedHotkey(), JSON.stringify(CTRL_ALT_K));

    const holder = await grab('ctrl+alt', 'j');
    assert.equal(holder.answer, 'GRABBED');
    assert.deepEqual(await program.call('register_hotkey_with_spec', { spec: { ...CTRL_ALT_K, vk: 74 } }),
      { rejected: TAKEN, type: 'string' });
    stop(holder);
    assert.equal(storedHotkey(), JSON.stringify(CTRL_ALT_K));
    assert.deepEqual(await program.call('get_current_hotkey'), { value: CTRL_ALT_K });
    await workInForeign();
    await pressOpensPalette('ctrl+alt+k');
  });

  test('quit_app while the hotkey runs ends with status 0; after a restart the stored hotkey works', async () => {
    const ended = program;
    await ended.quitSoon();
    await until(() => ended.status() !== '', 'exit status', 30000);
    assert.equal(ended.status(), '0');
    assert.equal(ownStderr(ended.stderr()), '');
    await ended.close();

    program = await launch();
    await program.listen();  // the main page has registered the hotkey by then
    assert.ok(program.lines().some((l) => l.startsWith('Loaded saved hotkey settings: ')));
    assert.ok(program.lines().includes('Hotkey thread: registering ctrl=true, shift=false, alt=true, vk=0x4B'));
    assert.ok(program.lines().includes('Hotkey registered successfully'));
    assert.deepEqual(await program.call('get_current_hotkey'), { value: CTRL_ALT_K });
    await workInForeign();
    await pressOpensPalette('ctrl+alt+k');
  });
});
