// A private desktop for end-to-end tests: Xvfb, a session D-Bus, openbox and WebKitWebDriver,
// each started here and stopped by its PID (with the driver's children: the program under test
// and its web processes), also when a test fails or the run is interrupted.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const started = new Set();

export function killTree(pid, signal) {
  for (const child of childrenOf(pid)) killTree(child, signal);
  try { process.kill(pid, signal); } catch { /* already gone */ }
}

function childrenOf(pid) {
  const out = [];
  try {
    for (const task of readdirSync(`/proc/${pid}/task`)) {
      const text = readFileSync(`/proc/${pid}/task/${task}/children`, 'utf8').trim();
      if (text) out.push(...text.split(/\s+/).map(Number));
    }
  } catch { /* gone */ }
  return out;
}

function stopAll() {
  for (const pid of [...started].reverse()) killTree(pid, 'SIGKILL');
  started.clear();
}
process.on('exit', stopAll);
for (const signal of ['SIGINT', 'SIGTERM']) process.on(signal, () => { stopAll(); process.exit(130); });

// Tracks a process started for the desktop: stopped with everything else by `stop()`.
export function track(child, name) {
  started.add(child.pid);
  child.on('exit', () => started.delete(child.pid));
  child.on('error', (error) => { throw new Error(`${name} could not start: ${error.message}`); });
  return child;
}

function readLine(stream, what, ms) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms} ms`)), ms);
    stream.on('data', (chunk) => {
      text += chunk;
      const end = text.indexOf('\n');
      if (end >= 0) { clearTimeout(timer); resolve(text.slice(0, end).trim()); }
    });
  });
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// How long each piece of the desktop (the X server, the bus, the window manager, the driver) is
// given to come up: a busy or small machine can take many seconds to start any program.
export const PIECE_MS = 60000;

async function waitFor(check, what, ms) {
  const deadline = Date.now() + ms;
  for (;;) {
    try { if (await check()) return; } catch { /* not yet */ }
    if (Date.now() > deadline) throw new Error(`${what} not ready within ${ms} ms`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// Starts the display, the bus and the window manager; `env` is what the program should see. A
// piece that does not come up fails the start with its name, and what was started is stopped.
export async function startDesktop() {
  const home = mkdtempSync(join(tmpdir(), 'qv-e2e-'));
  const stop = () => {
    stopAll();
    rmSync(home, { recursive: true, force: true });
  };
  try {
    return { env: await startPieces(home), home, stop };
  } catch (error) {
    stop();
    throw error;
  }
}

async function startPieces(home) {
  // -noreset: by default the server starts afresh each time its last client leaves, and drops a
  // client that connects just then; before the window manager is up, every probe of the display
  // is such a last client.
  const xvfb = track(spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp', '-noreset'],
    { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] }), 'Xvfb');
  const display = `:${await readLine(xvfb.stdio[3], 'Xvfb', PIECE_MS)}`;
  const bus = track(spawn('dbus-daemon', ['--session', '--nofork', '--print-address=1'],
    { stdio: ['ignore', 'pipe', 'ignore'] }), 'dbus-daemon');
  const address = await readLine(bus.stdout, 'dbus-daemon', PIECE_MS);
  const env = {
    ...process.env,
    DISPLAY: display,
    DBUS_SESSION_BUS_ADDRESS: address,
    LOCALAPPDATA: join(home, 'local'),
    XDG_RUNTIME_DIR: home,
    NO_AT_BRIDGE: '1',
  };
  delete env.WAYLAND_DISPLAY;
  // openbox writes its messages to standard output, Xlib its errors to standard error.
  const openbox = track(spawn('openbox', [], { env, stdio: ['ignore', 'pipe', 'pipe'] }), 'openbox');
  let said = '';
  for (const stream of [openbox.stdout, openbox.stderr]) {
    stream.setEncoding('utf8');
    stream.on('data', (text) => { said = (said + text).slice(-2000); });
  }
  // Tests activate windows at once: wait until the manager says what it supports.
  let supported = '';
  try {
    await waitFor(() => {
      supported = execFileSync('xprop', ['-root', '_NET_SUPPORTED'], { env, encoding: 'utf8', timeout: 20000 });
      return /_NET_ACTIVE_WINDOW/.test(supported);
    }, 'openbox', PIECE_MS);
  } catch (error) {
    const state = openbox.exitCode !== null || openbox.signalCode !== null
      ? `it ended (${openbox.exitCode ?? openbox.signalCode})` : 'it is still running';
    throw new Error(`${error.message}: ${state}; the root window's _NET_SUPPORTED: ${supported.trim() || '(unread)'}; ` +
      `it said: ${said.trim() || '(nothing)'}`);
  }
  return env;
}

// Starts WebKitWebDriver with `env` (the program it launches inherits it and its standard
// output); returns its address, and with `stdout: 'pipe'` that output as a stream.
export async function startDriver(env, { stdout = 'ignore' } = {}) {
  const port = await freePort();
  const driver = track(spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', stdout, 'inherit'] }),
    'WebKitWebDriver');
  const base = `http://127.0.0.1:${port}`;
  try {
    await waitFor(async () => (await fetch(`${base}/status`)).ok, 'WebKitWebDriver', PIECE_MS);
  } catch (error) {
    killTree(driver.pid, 'SIGKILL');
    throw error;
  }
  return { base, pid: driver.pid, stdout: driver.stdout };
}

// The PIDs of the program the driver launched (its direct children).
export function programPids(driverPid) {
  return childrenOf(driverPid);
}

// Starts a program a test needs beside the desktop (a target window, a clipboard owner); it is
// stopped by its PID with everything else, or earlier by `stopProcess`.
export function startProcess(command, args, options = {}) {
  return track(spawn(command, args, options), command);
}

export function stopProcess(child) {
  killTree(child.pid, 'SIGKILL');
}

// The first line of `stream` matching `pattern`, within `ms`.
export function lineMatching(stream, pattern, what, ms = 30000) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what}: no line within ${ms} ms`)), ms);
    const onData = (chunk) => {
      text += chunk;
      const lines = text.split('\n');
      text = lines.pop();
      for (const line of lines) {
        const match = line.match(pattern);
        if (match) {
          clearTimeout(timer);
          stream.off('data', onData);
          resolve(match);
          return;
        }
      }
    };
    stream.on('data', onData);
  });
}
