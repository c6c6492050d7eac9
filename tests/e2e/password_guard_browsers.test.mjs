// The password guard with programs beyond GTK 3, with the real accessibility bus: a GTK 4 window
// (a text entry and a password entry), libadwaita's entry rows, which are never marked focused,
// Chromium in the form that the README gives as protected, started with
// --force-renderer-accessibility while the desktop's accessibility is switched on, and pinentry's
// GTK 2 dialog, which is not on the bus and, with gpg-agent's no-grab option, grabs no keyboard.
// Picks over their password fields are refused; their text fields get the text.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { lineMatching, startProcess, stopProcess } from './desktop.mjs';
import { InsertionDesktop, sleep, waitUntil } from './insertion_desktop.mjs';

const program = process.env.QV_PROGRAM;
const probe = process.env.QV_TEXT_PROBE;
const gtk4Probe = process.env.QV_GTK4_PROBE;
const RESTORE_WAIT = 800; // past the 300 ms restore delay, for checks that nothing happened
const SLOW = 60000; // a bound for what a starved program does
const PASSWORD_REFUSAL = 'Failed to insert text: Password field detected - insertion blocked for security';
const REFUSALS = [
  PASSWORD_REFUSAL,
  'Failed to insert text: The program did not tell in time whether its focused field is a password field - insertion blocked for security',
];
// The processor a starved window and the busy processes share (the last this test may use).
const CPU = readFileSync('/proc/self/status', 'utf8').match(/^Cpus_allowed_list:\s*(.*)$/m)[1]
  .split(',').pop().split('-').pop();
const BUSY = 4;
const ROLE_PASSWORD_TEXT = 40;
const ROLE_ENTRY = 79;
const STATE_FOCUSED = 12;

let d;

// The accessibility bus, asked with gdbus as any client would.
function busCall(dest, path, method, args = [], address = undefined) {
  const where = address ? ['--address', address] : ['--session'];
  return execFileSync('gdbus', ['call', ...where, '--dest', dest, '--object-path', path, '--method', method, ...args],
    { env: d.probeEnv, timeout: 30000, stdio: ['ignore', 'pipe', 'ignore'] }).toString();
}

function accessibilityAddress() {
  return busCall('org.a11y.Bus', '/org/a11y/bus', 'org.a11y.Bus.GetAddress').match(/'([^']*)'/)[1];
}

// The names that the program `pid` holds on the accessibility bus.
function namesOf(pid) {
  const address = accessibilityAddress();
  const names = [...busCall('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.ListNames', [], address)
    .matchAll(/'(:[^']*)'/g)].map((m) => m[1]);
  return names.filter((name) => {
    try {
      return busCall('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.GetConnectionUnixProcessID',
        [name], address).includes(`uint32 ${pid},`);
    } catch {
      return false; // gone since it was listed
    }
  });
}

// Whether the program `pid` shows a window on the accessibility bus (a program takes its name there
// a moment before it shows its objects).
function showsWindows(pid) {
  const address = accessibilityAddress();
  return namesOf(pid).some((name) => {
    try {
      return /objectpath/.test(busCall(name, '/org/a11y/atspi/accessible/root', 'org.a11y.atspi.Accessible.GetChildren',
        [], address));
    } catch {
      return false;
    }
  });
}

// The roles of the objects that the program `pid` marks focused (it must have the Collection
// interface, as Chromium has).
function focusedRoles(pid) {
  const address = accessibilityAddress();
  const roles = [];
  for (const name of namesOf(pid)) {
    let found;
    try {
      found = busCall(name, '/org/a11y/atspi/accessible/root', 'org.a11y.atspi.Collection.GetMatches',
        [`([${1 << STATE_FOCUSED}, 0], 1, @a{ss} {}, 1, @ai [], 1, @as [], 1, false)`, '1', '0', 'true'], address);
    } catch {
      continue; // no tree there
    }
    for (const [, path] of found.matchAll(/objectpath '([^']*)'/g)) {
      try {
        roles.push(Number(busCall(name, path, 'org.a11y.atspi.Accessible.GetRole', [], address).match(/uint32 (\d+)/)[1]));
      } catch { /* gone as the focus moved */ }
    }
  }
  return roles;
}

function windowName(window) {
  try { return d.x11('xdotool', ['getwindowname', String(window)]).trim(); } catch { return ''; }
}

function startBusy() {
  return Array.from({ length: BUSY }, () =>
    startProcess('taskset', ['-c', CPU, 'sh', '-c', 'while :; do :; done'], { stdio: 'ignore' }));
}

describe('the password guard beyond GTK 3', {
  skip: (!program || !probe || !gtk4Probe) && 'QV_PROGRAM, QV_TEXT_PROBE or QV_GTK4_PROBE is not set',
}, () => {
  before(async () => {
    d = await InsertionDesktop.start({ program, probe });
  });
  after(async () => { await d?.stop(); });

  describe('a GTK 4 window', () => {
    let gtk4;
    let gtk4Window;
    let fieldsFile;
    const field = (name) => (existsSync(`${fieldsFile}.${name}`) ? readFileSync(`${fieldsFile}.${name}`, 'utf8') : '');

    // Sends the window a line ("focus NAME") and waits until it is done.
    async function tell(line) {
      const ready = lineMatching(gtk4.stdout, /^ready (\d+)/, 'GTK 4 window', SLOW);
      gtk4.stdin.write(`${line}\n`);
      await ready;
    }

    before(async () => {
      fieldsFile = join(d.desktop.home, 'gtk4');
      // On the processor that the busy processes take later.
      gtk4 = startProcess('taskset', ['-c', CPU, '/usr/bin/python3', gtk4Probe, '--out', fieldsFile],
        { env: d.probeEnv, stdio: ['pipe', 'pipe', 'ignore'] });
      gtk4Window = Number((await lineMatching(gtk4.stdout, /^ready (\d+)/, 'GTK 4 window', SLOW))[1]);
      await waitUntil(() => showsWindows(gtk4.pid), 'the GTK 4 window on the accessibility bus', SLOW, 200);
    });
    after(() => { if (gtk4) stopProcess(gtk4); });

    test('its text entry gets the text', async () => {
      await tell('focus entry');
      assert.deepEqual(await d.pick(gtk4Window, 'into gtk 4'), { value: null });
      await waitUntil(() => field('entry') === 'into gtk 4', 'the text in the GTK 4 entry', SLOW);
      await sleep(RESTORE_WAIT);
    });

    test('picks over its password entry are refused as a password field, also with the processor busy', async () => {
      await tell('focus password');
      assert.equal((await d.pick(gtk4Window, 'secret')).rejected, PASSWORD_REFUSAL);
      const busy = startBusy();
      try {
        for (let i = 0; i < 3; i++) {
          const result = await d.pick(gtk4Window, `secret ${i}`);
          assert.ok(REFUSALS.includes(result.rejected), `pick ${i}: ${JSON.stringify(result)}`);
        }
      } finally {
        busy.forEach(stopProcess);
      }
      await sleep(RESTORE_WAIT);
      assert.equal(field('password'), '');
    });
  });

  describe('libadwaita\'s entry rows', () => {
    // A GTK 4 window of the probe's `fields`, the focus in the field `focused`, and what its
    // fields hold.
    async function rowsWindow(fields, focused) {
      const file = join(d.desktop.home, `rows-${fields}`);
      const rows = startProcess('/usr/bin/python3', [gtk4Probe, '--fields', fields, '--out', file],
        { env: d.probeEnv, stdio: ['pipe', 'pipe', 'ignore'] });
      const window = Number((await lineMatching(rows.stdout, /^ready (\d+)/, 'libadwaita window', SLOW))[1]);
      await waitUntil(() => showsWindows(rows.pid), 'the libadwaita window on the accessibility bus', SLOW, 200);
      const ready = lineMatching(rows.stdout, /^ready (\d+)/, 'libadwaita window', SLOW);
      rows.stdin.write(`focus ${focused}\n`);
      await ready;
      const held = (name) => (existsSync(`${file}.${name}`) ? readFileSync(`${file}.${name}`, 'utf8') : '');
      return { rows, window, held };
    }

    test('a pick over a password row is refused and leaves it empty', async () => {
      const { rows, window, held } = await rowsWindow('row,password-row', 'password-row');
      try {
        const result = await d.pick(window, 'secret');
        assert.ok(REFUSALS.includes(result.rejected), JSON.stringify(result));
        await sleep(RESTORE_WAIT);
        assert.equal(held('password-row'), '');
      } finally {
        stopProcess(rows);
      }
    });

    test('a plain row of a window without a password row gets the text', async () => {
      const { rows, window, held } = await rowsWindow('row,entry', 'row');
      try {
        assert.deepEqual(await d.pick(window, 'into a row'), { value: null });
        await waitUntil(() => held('row') === 'into a row', 'the text in the row', SLOW);
        await sleep(RESTORE_WAIT);
      } finally {
        stopProcess(rows);
      }
    });
  });

  describe('pinentry without a keyboard grab', () => {
    test('a pick over its PIN dialog is refused as a password field and gives it nothing', async () => {
      const pinentry = startProcess('pinentry-gtk-2', ['--no-global-grab'],
        { env: d.probeEnv, stdio: ['pipe', 'pipe', 'ignore'] });
      let said = '';
      pinentry.stdout.on('data', (chunk) => { said += String(chunk); });
      try {
        pinentry.stdin.write('SETTITLE qv-pin\nGETPIN\n');
        let dialog = 0;
        await waitUntil(() => (dialog = d.windowNamed('^qv-pin$')) > 0, 'pinentry\'s dialog', SLOW, 200);
        assert.equal((await d.pick(dialog, 'secret')).rejected, PASSWORD_REFUSAL);
        await sleep(RESTORE_WAIT);
        // Enter gives the PIN as typed: a "D" line before the last "OK" holds it, none comes for
        // an empty one. The first "OK" greets, the second takes the title.
        d.activate(dialog);
        d.x11('xdotool', ['key', 'Return']);
        await waitUntil(() => (said.match(/^OK/gm) || []).length >= 3, 'pinentry\'s answer', SLOW);
        assert.doesNotMatch(said, /^D /m);
      } finally {
        stopProcess(pinentry);
      }
    });
  });

  describe('Chromium with the desktop\'s accessibility on and --force-renderer-accessibility', () => {
    let browser;
    let browserWindow;
    let browserPid; // the program of its window (_NET_WM_PID), which the guard asks
    const page = '<title>qv-page</title>' +
      '<input type=password autofocus oninput="document.title=\'p:\'+this.value">' +
      '<input oninput="document.title=\'t:\'+this.value">';

    before(async () => {
      // The desktop's switch (the toolkit-accessibility setting sets it): programs that start
      // from now on join the accessibility bus.
      busCall('org.a11y.Bus', '/org/a11y/bus', 'org.freedesktop.DBus.Properties.Set',
        ['org.a11y.Status', 'IsEnabled', '<true>']);
      const args = [`--user-data-dir=${join(d.desktop.home, 'chromium')}`, '--no-first-run', '--disable-gpu',
        '--disable-sync', '--disable-background-networking', '--disable-component-update',
        '--force-renderer-accessibility'];
      // Chromium starts as root only without its sandbox; the project's users are not root.
      if (process.getuid() === 0) args.push('--no-sandbox');
      args.push(`data:text/html,${encodeURIComponent(page)}`);
      browser = startProcess('chromium', args, { env: d.probeEnv, stdio: 'ignore' });
      await waitUntil(() => {
        browserWindow = d.windowNamed('qv-page');
        return browserWindow > 0;
      }, 'Chromium\'s window', SLOW, 200);
      browserPid = Number(d.x11('xdotool', ['getwindowpid', String(browserWindow)]).trim());
      await waitUntil(() => focusedRoles(browserPid).includes(ROLE_PASSWORD_TEXT),
        'Chromium\'s password input focused, on the accessibility bus', SLOW, 200);
    });
    after(() => { if (browser) stopProcess(browser); });

    test('a pick over its focused password input is refused as a password field', async () => {
      assert.equal((await d.pick(browserWindow, 'secret')).rejected, PASSWORD_REFUSAL);
      await sleep(RESTORE_WAIT);
      assert.equal(windowName(browserWindow).split(' - ')[0], 'qv-page');
    });

    test('its text input gets the text', async () => {
      d.activate(browserWindow);
      d.x11('xdotool', ['key', 'Tab']);
      await waitUntil(() => {
        const roles = focusedRoles(browserPid);
        return roles.includes(ROLE_ENTRY) && !roles.includes(ROLE_PASSWORD_TEXT);
      }, 'Chromium\'s text input focused', SLOW, 200);
      assert.deepEqual(await d.pick(browserWindow, 'into chromium'), { value: null });
      await waitUntil(() => windowName(browserWindow).startsWith('t:into chromium'), 'the text in Chromium\'s text input', SLOW);
    });
  });
});
