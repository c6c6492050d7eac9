// Picking a prompt into terminal emulators as they are installed, with no settings of our own: a
// stock xterm and uxterm, which bind no key to paste the clipboard (the text is typed), and urxvt,
// which pastes it on Ctrl+Meta+V (and asks first when the text holds control characters). Each
// terminal runs cat into a file with echo and line editing off, so the file holds exactly what the
// terminal sent. The real program, driven through its bridge as the palette drives it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startProcess, stopProcess } from './desktop.mjs';
import { InsertionDesktop, sleep, waitUntil } from './insertion_desktop.mjs';
import { captureWindow } from './screen.mjs';

const program = process.env.QV_PROGRAM;
const probe = process.env.QV_TEXT_PROBE;
const RESTORE_WAIT = 800; // past the clipboard restore delay, for checks that nothing happened
const TEXT = 'First line\n\tindented with a tab\naccents: \u00e9\u00e8\u00ea \u00fc\u00df \u0153\nemoji: \u{1F600} done';
const USER_COPY = 'the user\u2019s own copy';

const installed = (command) => {
  try {
    execFileSync('sh', ['-c', `command -v ${command}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};

let d;
let started = 0;

// Starts `command` (xterm, uxterm or urxvt) running cat into a file of its own, 10 rows high in
// the top left corner, clear of the palette; resolves once its window is up and cat has the file.
async function startTerminal(command) {
  const title = `qv-terminal-${++started}`;
  const file = join(d.desktop.home, `${title}.txt`);
  const child = startProcess(command, ['-title', title, '-geometry', '80x10+0+0',
    '-e', 'sh', '-c', `stty -echo -icanon; exec cat > ${file}`], { env: d.probeEnv, stdio: 'ignore' });
  let window = 0;
  await waitUntil(() => {
    try {
      window = Number(d.x11('xdotool', ['search', '--name', `^${title}$`]).trim().split('\n')[0]);
    } catch { /* xdotool exits 1 while no window matches */ }
    return window > 0 && existsSync(file);
  }, `${command}'s window with cat running`, 30000);
  return { child, window, text: () => readFileSync(file, 'utf8') };
}

// Waits until the terminal's file holds `text`; a failure shows what it held instead.
async function untilHolds(terminal, text, what) {
  try {
    await waitUntil(() => terminal.text() === text, what, 30000);
  } catch (error) {
    throw new Error(`${error.message}; the terminal received ${JSON.stringify(terminal.text())}`);
  }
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

// Answers urxvt's question with y, once it is on screen.
async function confirmPaste(terminal) {
  await waitUntil(() => asksToConfirm(terminal), 'urxvt asking to confirm the paste', 30000, 100);
  d.x11('xdotool', ['key', 'y']);
}

describe('terminals', { skip: (!program || !probe) && 'QV_PROGRAM or QV_TEXT_PROBE is not set' }, () => {
  before(async () => { d = await InsertionDesktop.start({ program, probe }); });
  after(async () => { await d?.stop(); });

  for (const command of ['xterm', 'uxterm']) {
    test(`a stock ${command} has the text typed, and the clipboard is left alone`, async () => {
      const terminal = await startTerminal(command);
      const earlier = await d.copyElsewhere(USER_COPY);
      const count = await d.usageCount();
      assert.deepEqual(await d.pick(terminal.window, TEXT), { value: null });
      await untilHolds(terminal, TEXT, `the text in ${command}`);
      assert.equal(await d.usageCount(), count + 1);
      await sleep(RESTORE_WAIT);
      // xclip serves the user's copy until another program takes the clipboard.
      assert.equal(earlier.exitCode, null, 'the clipboard was taken from the user\u2019s copy');
      assert.equal(d.clipboardText(), USER_COPY);
      stopProcess(earlier);
      stopProcess(terminal.child);
    });
  }

  describe('urxvt', { skip: !installed('urxvt') && 'urxvt is not installed' }, () => {
    let terminal;
    before(async () => { terminal = await startTerminal('urxvt'); });
    after(() => { if (terminal) stopProcess(terminal.child); });

    test('urxvt pastes on Ctrl+Meta+V, after asking about control characters, and the clipboard is restored', async () => {
      const earlier = await d.copyElsewhere(USER_COPY);
      const count = await d.usageCount();
      const line = 'one line: \u00e9\u00e8 \u{1F600}';
      assert.deepEqual(await d.pick(terminal.window, line), { value: null });
      await untilHolds(terminal, line, 'the line in urxvt');
      await waitUntil(() => d.clipboardText() === USER_COPY, 'the restored copy');

      assert.deepEqual(await d.pick(terminal.window, TEXT), { value: null });
      await confirmPaste(terminal);
      await untilHolds(terminal, line + TEXT, 'the text in urxvt');
      await waitUntil(() => d.clipboardText() === USER_COPY, 'the restored copy');
      assert.equal(await d.usageCount(), count + 2);
      stopProcess(earlier);
    });

    test('a 1 MiB text is pasted whole into urxvt', async () => {
      const already = terminal.text();
      let large = '';
      for (let i = 0; large.length < 1024 * 1024; i++) large += `line ${i} \u00e9\u00e8 \u{1F600}\n`;
      assert.deepEqual(await d.pick(terminal.window, large), { value: null });
      await confirmPaste(terminal);
      await waitUntil(() => terminal.text().length >= already.length + large.length, 'the whole text in urxvt', 60000, 100);
      assert.equal(terminal.text(), already + large);
    });
  });
});
