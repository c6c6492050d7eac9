// Picking a prompt into terminal emulators as Debian installs them, with no settings of our own:
// xterm and uxterm (Shift+Insert pastes the primary selection), urxvt (Ctrl+Meta+V, asks before
// pasting lines), st (Ctrl+Shift+V), xfce4-terminal (Ctrl+Shift+V, asks before pasting lines in a
// dialog) and gnome-terminal (Ctrl+Shift+V, and it ignores a paste that comes before it has
// looked at the new clipboard). Each runs a recorder that turns bracketed paste on, as shells and
// line editors do, and writes every byte it reads to a file: a paste arrives there whole between
// ESC[200~ and ESC[201~, where typed keys would arrive one by one (each line run as a command).
// The real program, driven through its bridge as the palette drives it.
import assert from 'node:assert/strict';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { lineMatching, startProcess, stopProcess } from './desktop.mjs';
import { InsertionDesktop, installed, waitUntil } from './insertion_desktop.mjs';
import { captureWindow } from './screen.mjs';

const program = process.env.QV_PROGRAM;
const probe = process.env.QV_TEXT_PROBE;
const notifications = process.env.QV_NOTIFICATION_PROBE;
const manager = process.env.QV_CLIPBOARD_MANAGER_PROBE;
const TEXT = 'First line\n\tindented with a tab\naccents: \u00e9\u00e8\u00ea \u00fc\u00df \u0153\nemoji: \u{1F600} done';
const LINE = 'one line: \u00e9\u00e8 \u{1F600}';
const USER_COPY = 'the user\u2019s own copy';
const USER_SELECTION = 'the user\u2019s own selection';
// A paste as a program that asked for bracketed paste reads it: line breaks come as Enter (CR).
const bracketed = (text) => `\x1b[200~${text.replaceAll('\n', '\r')}\x1b[201~`;

let d;
let started = 0;
let recorder;
const shown = []; // the desktop notifications, as "summary\tbody"

// How each terminal is told its title, size and place, and the command to run.
const LAUNCH = {
  xterm: (title, run) => ['xterm', ['-title', title, '-geometry', '80x10+0+0', '-e', ...run]],
  uxterm: (title, run) => ['uxterm', ['-title', title, '-geometry', '80x10+0+0', '-e', ...run]],
  urxvt: (title, run) => ['urxvt', ['-title', title, '-geometry', '80x10+0+0', '-e', ...run]],
  stterm: (title, run) => ['stterm', ['-t', title, '-g', '80x10+0+0', '-e', ...run]],
  'xfce4-terminal': (title, run) => ['xfce4-terminal',
    ['--disable-server', '--title', title, '--dynamic-title-mode=none', '--geometry', '80x10+0+0', '-x', ...run]],
  'gnome-terminal': (title, run) => ['gnome-terminal',
    ['--wait', '--title', title, '--geometry', '80x10+0+0', '--', ...run]],
};

// Starts `command` running the recorder into a file of its own, in the top left corner, clear of
// the palette; resolves once its window is up and the recorder has turned bracketed paste on.
async function startTerminal(command) {
  const title = `qv-terminal-${++started}`;
  const file = join(d.desktop.home, `${title}.txt`);
  const [binary, args] = LAUNCH[command](title, ['sh', recorder, file]);
  const child = startProcess(binary, args, { env: d.probeEnv, stdio: 'ignore' });
  let window = 0;
  await waitUntil(() => {
    window = window || d.windowNamed(`^${title}$`);
    return window > 0 && existsSync(`${file}.ready`);
  }, `${command}'s window with the recorder running`, 30000);
  return { child, window, text: () => readFileSync(file, 'latin1') };
}

// What the terminal's program read, as UTF-8 bytes read one by one.
const asBytes = (text) => Buffer.from(text, 'utf8').toString('latin1');

// Waits until the terminal's program has read `text`; a failure shows what it read instead.
async function untilRead(terminal, text, what, ms = 30000) {
  try {
    await waitUntil(() => terminal.text() === asBytes(text), what, ms);
  } catch (error) {
    throw new Error(`${error.message}; the program read ${JSON.stringify(Buffer.from(terminal.text(), 'latin1').toString('utf8'))}`);
  }
}

async function selectElsewhere(text) {
  const owner = startProcess('xclip', ['-selection', 'primary', '-i', '-quiet'],
    { env: d.desktop.env, stdio: ['pipe', 'ignore', 'ignore'] });
  owner.stdin.end(text);
  await waitUntil(() => d.primaryText() === text, 'the selection');
  return owner;
}

async function pickNoticed(window, text) {
  const reply = await d.pick(window, text);
  assert.deepEqual(reply, { value: null });
}

// urxvt's confirm-paste shows its question in a yellow band at the foot of the window.
function asksToConfirm(terminal) {
  const picture = captureWindow(d.desktop.env, terminal.window);
  let yellow = 0;
  for (let y = 0; y < picture.height; y += 2) {
    for (let x = 0; x < picture.width; x += 2) {
      const [r, g, b] = picture.rgba(x, y);
      if (r > 200 && g > 200 && b < 80) yellow++;
    }
  }
  return yellow > 500;
}

// Answers urxvt's question with `key` (y or n), once it is on screen.
async function answerUrxvt(terminal, key) {
  await waitUntil(() => asksToConfirm(terminal), 'urxvt asking to confirm the paste', 30000, 100);
  d.x11('xdotool', ['key', key]);
}

describe('terminals', { skip: (!program || !probe || !notifications) && 'QV_PROGRAM, QV_TEXT_PROBE or QV_NOTIFICATION_PROBE is not set' }, () => {
  before(async () => {
    d = await InsertionDesktop.start({ program, probe });
    const service = startProcess(notifications, [], { env: d.probeEnv, stdio: ['ignore', 'pipe', 'ignore'] });
    await lineMatching(service.stdout, /^ready$/, 'notification probe');
    let said = '';
    service.stdout.on('data', (chunk) => {
      said += chunk;
      for (let end = said.indexOf('\n'); end >= 0; end = said.indexOf('\n')) {
        const line = said.slice(0, end);
        said = said.slice(end + 1);
        if (line.startsWith('notify Quorvinel\t')) shown.push(line.slice('notify Quorvinel\t'.length));
      }
    });
    recorder = join(d.desktop.home, 'record.sh');
    writeFileSync(recorder, [
      'printf "\\033[?2004h"',
      'stty raw -echo',
      ': > "$1"',
      'touch "$1.ready"',
      'exec cat >> "$1"',
      '',
    ].join('\n'));
  });
  after(async () => { await d?.stop(); });

  for (const command of ['xterm', 'uxterm']) {
    test(`${command} gets the text whole through its own paste of the primary selection, which comes back`, async () => {
      const terminal = await startTerminal(command);
      const earlier = await d.copyElsewhere(USER_COPY);
      const selected = await selectElsewhere(USER_SELECTION);
      const count = await d.usageCount();
      await pickNoticed(terminal.window, TEXT);
      await untilRead(terminal, bracketed(TEXT), `the pasted text in ${command}`);
      assert.equal(await d.usageCount(), count + 1);
      await waitUntil(() => d.primaryText() === USER_SELECTION, 'the user\u2019s selection back');
      // The clipboard was never touched: xclip still serves the user's copy.
      assert.equal(earlier.exitCode, null, 'the clipboard was taken from the user\u2019s copy');
      assert.equal(d.clipboardText(), USER_COPY);
      stopProcess(earlier);
      stopProcess(selected);
      stopProcess(terminal.child);
    });
  }

  describe('st', { skip: !installed('stterm') && 'stterm is not installed' }, () => {
    test('st pastes the clipboard on Ctrl+Shift+V, whole, and the clipboard comes back', async () => {
      const terminal = await startTerminal('stterm');
      const earlier = await d.copyElsewhere(USER_COPY);
      await pickNoticed(terminal.window, TEXT);
      await untilRead(terminal, bracketed(TEXT), 'the pasted text in st');
      await waitUntil(() => d.clipboardText() === USER_COPY, 'the user\u2019s copy back');
      stopProcess(earlier);
      stopProcess(terminal.child);
    });
  });

  describe('gnome-terminal', { skip: !installed('gnome-terminal') && 'gnome-terminal is not installed' }, () => {
    let server;
    before(async () => {
      server = startProcess('/usr/libexec/gnome-terminal-server', [],
        { env: { ...d.probeEnv, GSETTINGS_BACKEND: 'memory' }, stdio: 'ignore' });
      d.x11('gdbus', ['wait', '--session', '--timeout', '30', 'org.gnome.Terminal']);
    });
    after(() => { if (server) stopProcess(server); });

    // It asks the new owner which formats it offers as soon as the clipboard changes, and keeps
    // its paste off until the answer is in: paste keys sent at once were ignored. A clipboard
    // manager asks the same at once; its look is not gnome-terminal's.
    for (const beside of ['', ' beside a clipboard manager']) {
      test(`every pick arrives, each counted once, and the clipboard comes back${beside}`, { skip: beside && !manager ? 'QV_CLIPBOARD_MANAGER_PROBE is not set' : false }, async () => {
        const history = beside ? await d.startClipboardHistory(manager) : null;
        const terminal = await startTerminal('gnome-terminal');
        const earlier = await d.copyElsewhere(USER_COPY);
        const count = await d.usageCount();
        let expected = '';
        for (let i = 1; i <= 9; i++) {
          const text = `pick ${i}\nsecond line ${i}`;
          await pickNoticed(terminal.window, text);
          expected += bracketed(text);
          await untilRead(terminal, expected, `pick ${i} in gnome-terminal`);
          await waitUntil(() => d.clipboardText() === USER_COPY, 'the user\u2019s copy back');
        }
        assert.equal(await d.usageCount(), count + 9);
        if (history) stopProcess(history);
        stopProcess(earlier);
        stopProcess(terminal.child);
      });
    }
  });

  describe('terminals that ask before pasting lines', () => {
    test('urxvt: the pick says it waits for a confirmation, counts no use, and the clipboard comes back', { skip: !installed('urxvt') && 'urxvt is not installed' }, async () => {
      const terminal = await startTerminal('urxvt');
      const earlier = await d.copyElsewhere(USER_COPY);
      const count = await d.usageCount();
      await pickNoticed(terminal.window, LINE);  // one line: pasted at once
      await untilRead(terminal, bracketed(LINE), 'the line in urxvt');
      assert.equal(await d.usageCount(), count + 1);
      await waitUntil(() => d.clipboardText() === USER_COPY, 'the user\u2019s copy back');

      await pickNoticed(terminal.window, TEXT);
      await answerUrxvt(terminal, 'n');
      await waitUntil(() => d.clipboardText() === USER_COPY, 'the user\u2019s copy back');
      await pickNoticed(terminal.window, TEXT);
      await answerUrxvt(terminal, 'y');
      await untilRead(terminal, bracketed(LINE) + bracketed(TEXT), 'the confirmed text in urxvt');
      await waitUntil(() => d.clipboardText() === USER_COPY, 'the user\u2019s copy back');
      assert.equal(await d.usageCount(), count + 1);
      const awaiting = 'Prompt awaiting confirmation\tThe terminal asks for a confirmation before it pastes the prompt';
      await waitUntil(() => shown.filter((n) => n === awaiting).length === 2, 'a notice for each pick asked about');
      assert.deepEqual(shown.filter((n) => n !== awaiting), []);
      stopProcess(earlier);
      stopProcess(terminal.child);
    });

    test('xfce4-terminal: the user\u2019s clipboard comes back after its dialog pasted the text', { skip: !installed('xfce4-terminal') && 'xfce4-terminal is not installed' }, async () => {
      const terminal = await startTerminal('xfce4-terminal');
      const earlier = await d.copyElsewhere(USER_COPY);
      const count = await d.usageCount();
      await pickNoticed(terminal.window, TEXT);
      let dialog = 0;
      await waitUntil(() => {
        dialog = d.windowNamed('Unsafe Paste');
        return dialog > 0;
      }, 'the "Potentially Unsafe Paste" dialog');
      // The user answers after the clipboard was put back: the terminal then takes the clipboard
      // with the text itself.
      await waitUntil(() => d.clipboardText() === USER_COPY, 'the user\u2019s copy back while the dialog asks');
      // Its Paste button has the focus.
      d.activate(dialog);
      d.x11('xdotool', ['key', 'Return']);
      await untilRead(terminal, bracketed(TEXT), 'the confirmed text in xfce4-terminal');
      await waitUntil(() => d.clipboardText() === USER_COPY, 'the user\u2019s copy back after the dialog');
      assert.equal(await d.usageCount(), count);
      stopProcess(earlier);
      stopProcess(terminal.child);
    });
  });

  test('a 1 MiB text is pasted whole into urxvt', { skip: !installed('urxvt') && 'urxvt is not installed' }, async () => {
    const terminal = await startTerminal('urxvt');
    let large = '';
    for (let i = 0; large.length < 1024 * 1024; i++) large += `line ${i} \u00e9\u00e8 \u{1F600}\n`;
    await pickNoticed(terminal.window, large);
    await answerUrxvt(terminal, 'y');
    await untilRead(terminal, bracketed(large), 'the whole text in urxvt', 60000);
    stopProcess(terminal.child);
  });
});
