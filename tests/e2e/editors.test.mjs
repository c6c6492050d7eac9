// Picking a prompt into editors whose Ctrl+V is no paste, as Debian installs them and with their
// defaults: Emacs (emacs -Q: Ctrl+V scrolls, C-y yanks the clipboard) and gvim in insert mode
// (Ctrl+V inserts the next key literally, Shift+Insert puts the primary selection). Each writes
// its buffer to a file on every change. They run without the accessibility bridge, so the
// password guard answers for them at once. The real program, driven through its bridge as the
// palette drives it.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { startProcess, stopProcess } from './desktop.mjs';
import { InsertionDesktop, installed, waitUntil } from './insertion_desktop.mjs';

const program = process.env.QV_PROGRAM;
const probe = process.env.QV_TEXT_PROBE;
const TEXT = 'First line\n\tindented with a tab\naccents: \u00e9\u00e8\u00ea \u00fc\u00df \u0153\nemoji: \u{1F600} done';
const USER_COPY = 'the user\u2019s own copy';
const USER_SELECTION = 'the user\u2019s own selection';

let d;
let started = 0;

const readOr = (path, fallback) => (existsSync(path) ? readFileSync(path, 'utf8') : fallback);

// Starts the editor on a file of its own; resolves once its window is up and it is ready.
async function startEditor(launch) {
  const title = `qv-editor-${++started}`;
  const file = join(d.desktop.home, `${title}.txt`);
  const [command, args] = launch(title, file, `${file}.ready`);
  const child = startProcess(command, args, { env: { ...d.probeEnv, NO_AT_BRIDGE: '1' }, stdio: 'ignore' });
  let window = 0;
  await waitUntil(() => {
    window = window || d.windowNamed(`^${title}$`);
    return window > 0 && existsSync(`${file}.ready`);
  }, `${command}'s window, ready`, 30000);
  return { child, window, text: () => readOr(file, '') };
}

async function untilHolds(editor, text, what) {
  try {
    await waitUntil(() => editor.text() === text, what, 30000);
  } catch (error) {
    throw new Error(`${error.message}; the buffer held ${JSON.stringify(editor.text())}`);
  }
}

describe('editors', { skip: (!program || !probe) && 'QV_PROGRAM or QV_TEXT_PROBE is not set' }, () => {
  before(async () => { d = await InsertionDesktop.start({ program, probe }); });
  after(async () => { await d?.stop(); });

  test('Emacs yanks the prompt on C-y, and the clipboard comes back', { skip: !installed('emacs') && 'emacs is not installed' }, async () => {
    const editor = await startEditor((title, file, ready) => ['emacs', ['-Q', '-T', title,
      '--geometry', '80x10+0+0', '--eval', `(progn
        (find-file ${JSON.stringify(file)})
        (add-hook 'after-change-functions
                  (lambda (&rest _) (write-region nil nil ${JSON.stringify(file)} nil 0)) nil t)
        (write-region "" nil ${JSON.stringify(ready)} nil 0))`]]);
    const earlier = await d.copyElsewhere(USER_COPY);
    const count = await d.usageCount();
    assert.deepEqual(await d.pick(editor.window, TEXT), { value: null });
    await untilHolds(editor, TEXT, 'the prompt in Emacs');
    assert.equal(await d.usageCount(), count + 1);
    await waitUntil(() => d.clipboardText() === USER_COPY, 'the user\u2019s copy back');
    stopProcess(earlier);
    stopProcess(editor.child);
  });

  test('gvim in insert mode gets the prompt through Shift+Insert, and the selection comes back', { skip: !installed('gvim') && 'gvim is not installed' }, async () => {
    const editor = await startEditor((title, file, ready) => ['gvim', ['-f', '-geometry', '80x10+0+0',
      '--cmd', 'set noswapfile', '-c', `set title titlestring=${title}`,
      '-c', 'autocmd TextChanged,TextChangedI * silent write',
      '-c', `call writefile([], ${JSON.stringify(ready)})`, '-c', 'startinsert', file]]);
    const earlier = await d.copyElsewhere(USER_COPY);
    const selected = startProcess('xclip', ['-selection', 'primary', '-i', '-quiet'],
      { env: d.desktop.env, stdio: ['pipe', 'ignore', 'ignore'] });
    selected.stdin.end(USER_SELECTION);
    await waitUntil(() => d.primaryText() === USER_SELECTION, 'the selection');
    assert.deepEqual(await d.pick(editor.window, TEXT), { value: null });
    await untilHolds(editor, `${TEXT}\n`, 'the prompt in gvim');
    await waitUntil(() => d.primaryText() === USER_SELECTION, 'the user\u2019s selection back');
    assert.equal(d.clipboardText(), USER_COPY);
    stopProcess(earlier);
    stopProcess(selected);
    stopProcess(editor.child);
  });
});
