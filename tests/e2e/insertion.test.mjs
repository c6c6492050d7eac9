// Picking a prompt puts its text into the window that had the focus, on real targets: the real
// program driven through its bridge as the palette will drive it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { readFileSync } from 'node:fs';

import { lineMatching, startProcess, stopProcess } from './desktop.mjs';
import { InsertionDesktop, sleep, waitUntil } from './insertion_desktop.mjs';

const program = process.env.QV_PROGRAM;
const probe = process.env.QV_TEXT_PROBE;
const notifications = process.env.QV_NOTIFICATION_PROBE;
const manager = process.env.QV_CLIPBOARD_MANAGER_PROBE;
// Past the 300 ms restore delay, for checks that something did not happen; a restore that must
// happen is waited for.
const RESTORE_WAIT = 800;
const TEXT = 'First line\n\tindented with a tab\naccents: \u00e9\u00e8\u00ea \u00fc\u00df \u0153\nemoji: \u{1F600} done';

let d;

describe('insertion', { skip: (!program || !probe) && 'QV_PROGRAM or QV_TEXT_PROBE is not set' }, () => {
  before(async () => { d = await InsertionDesktop.start({ program, probe }); });
  after(async () => { await d?.stop(); });

  test('a prompt picked after a hotkey press arrives exactly, the focus is back and the clipboard is restored', async () => {
    await d.probeCommand('clear');
    const earlier = await d.copyElsewhere('the user\u2019s own copy');
    const before = await d.usageCount();
    await d.pressHotkeyOver(d.probeWindow);
    assert.deepEqual(await d.insertAndHide(TEXT), { value: null });
    await waitUntil(() => d.probeText() === TEXT, 'the text in the probe');
    assert.equal(d.activeWindow(), d.probeWindow);
    await waitUntil(() => d.clipboardText() === 'the user\u2019s own copy', 'the restored copy');
    assert.equal(await d.usageCount(), before + 1);
    stopProcess(earlier);
  });

  test('an empty clipboard is empty again; a copy made during the restore delay is kept', async () => {
    await d.probeCommand('clear');
    await d.emptyClipboard();
    assert.deepEqual(await d.pick(d.probeWindow, 'into an empty clipboard'), { value: null });
    await waitUntil(() => d.clipboardText() === null, 'the clipboard empty again');

    assert.deepEqual(await d.pick(d.probeWindow, ' and once more'), { value: null });
    const theirs = await d.copyElsewhere('copied meanwhile');
    await sleep(RESTORE_WAIT); // nothing is to happen: the restore leaves the newer copy alone
    assert.equal(d.clipboardText(), 'copied meanwhile');
    await waitUntil(() => d.probeText() === 'into an empty clipboard and once more', 'both texts in the probe');
    stopProcess(theirs);
  });

  test('a focused password entry receives nothing and nothing is counted', async () => {
    await d.probeCommand('clear');
    await d.probeCommand('focus password');
    const earlier = await d.copyElsewhere('kept as it was');
    const before = await d.usageCount();
    assert.deepEqual(await d.pick(d.probeWindow, 'must not arrive'), {
      rejected: 'Failed to insert text: Password field detected - insertion blocked for security',
      type: 'string',
    });
    await sleep(RESTORE_WAIT); // nothing is to happen: no paste, so no restore either
    assert.equal(d.passwordText(), '');
    assert.equal(d.clipboardText(), 'kept as it was');
    assert.equal(await d.usageCount(), before);
    await d.probeCommand('focus text');
    stopProcess(earlier);
  });

  test('a second pick 20 ms after the first is refused and the prompt arrives once', async () => {
    await d.probeCommand('clear');
    const earlier = await d.copyElsewhere('original');
    await d.showPaletteOver(d.probeWindow);
    const both = await d.inPage('palette', `const settled = (p) => p.then((value) => ({ value }), (rejected) => ({ rejected }));
      const first = settled(call("insert_and_hide", {id: args[0], text: "first"}));
      await new Promise((r) => setTimeout(r, 20));
      const second = settled(call("insert_and_hide", {id: args[0], text: "second"}));
      return Promise.all([first, second]);`, [d.promptId]);
    assert.deepEqual(both, { value: [{ value: null }, { rejected: 'Failed to insert text: Another prompt is still being inserted' }] });
    await waitUntil(() => d.clipboardText() === 'original', 'the restored copy');
    await sleep(RESTORE_WAIT); // nothing more is to arrive: the refused pick pastes nothing later
    assert.equal(d.probeText(), 'first');
    stopProcess(earlier);
  });

  test('a target that cannot take the focus back gets nothing, and neither does the window in front', async () => {
    await d.probeCommand('clear');
    const bystanderFile = `${d.typedFile}.bystander`;
    const bystander = startProcess(probe, ['--out', bystanderFile], { env: d.probeEnv, stdio: ['pipe', 'pipe', 'ignore'] });
    const bystanderWindow = Number((await lineMatching(bystander.stdout, /^ready (\d+)/, 'bystander probe'))[1]);
    const before = await d.usageCount();
    await d.showPaletteOver(d.probeWindow);
    // The target hides itself (as to a tray) while the user works on in another window.
    d.x11('xdotool', ['windowunmap', '--sync', String(d.probeWindow)]);
    d.activate(bystanderWindow);
    assert.deepEqual(await d.insertAndHide('private text'), {
      rejected: 'Failed to insert text: The target window could not be brought back to the front',
      type: 'string',
    });
    await sleep(RESTORE_WAIT); // nothing is to arrive in either window
    assert.equal(readFileSync(bystanderFile, 'utf8'), '');
    assert.equal(d.probeText(), '');
    assert.equal(await d.usageCount(), before);
    stopProcess(bystander);
    d.x11('xdotool', ['windowmap', '--sync', String(d.probeWindow)]);
  });

  test('a terminal known by its window class gets Ctrl+Shift+V', async () => {
    const file = `${d.typedFile}.terminal`;
    const terminal = startProcess(probe, ['--out', file, '--terminal', 'foot'], { env: d.probeEnv, stdio: ['pipe', 'pipe', 'ignore'] });
    const window = Number((await lineMatching(terminal.stdout, /^ready (\d+)/, 'terminal probe'))[1]);
    assert.deepEqual(await d.pick(window, 'echo banana'), { value: null });
    await waitUntil(() => readFileSync(file, 'utf8') === 'echo banana', 'the text in the terminal');
    await d.untilRestored('echo banana'); // the next pick comes after this one's restore
    stopProcess(terminal);
  });

  // A clipboard manager fetches every new text, whether or not the target pastes it: only the
  // target's own fetch after the keys counts as its paste.
  test('beside a clipboard manager, a window that takes no paste gets a refusal and its notice, and the clipboard comes back', { skip: (!notifications || !manager) && 'QV_NOTIFICATION_PROBE or QV_CLIPBOARD_MANAGER_PROBE is not set' }, async () => {
    const service = startProcess(notifications, [], { env: d.probeEnv, stdio: ['ignore', 'pipe', 'ignore'] });
    await lineMatching(service.stdout, /^ready$/, 'notification probe');
    const history = await d.startClipboardHistory(manager);
    const xev = startProcess('xev', ['-name', 'qv-xev', '-geometry', '200x200+0+0'], { env: d.probeEnv, stdio: 'ignore' });
    let window = 0;
    await waitUntil(() => { window = window || d.windowNamed('^qv-xev$'); return window > 0; }, 'the xev window');
    const earlier = await d.copyElsewhere('the user\u2019s own copy');
    const before = await d.usageCount();
    for (let i = 0; i < 3; i++) {
      const fetches = history.fetches;
      const shown = lineMatching(service.stdout, /^notify (.*)$/, 'the notification');
      const refused = 'Failed to insert text: The target window did not take the pasted text (it binds no paste to these keys, or was busy)';
      assert.deepEqual(await d.pick(window, `not taken ${i}`), { rejected: refused, type: 'string' });
      assert.equal((await shown)[1], `Quorvinel\tPrompt not inserted\t${refused}`);
      await waitUntil(() => d.clipboardText() === 'the user\u2019s own copy', 'the user\u2019s copy back');
      await waitUntil(() => history.fetches > fetches, 'the clipboard manager\u2019s fetch of the pasted text');
    }
    assert.equal(await d.usageCount(), before);

    // The target's own fetch still counts beside it.
    await d.probeCommand('clear');
    assert.deepEqual(await d.pick(d.probeWindow, 'taken'), { value: null });
    await waitUntil(() => d.probeText() === 'taken', 'the text in the probe');
    assert.equal(await d.usageCount(), before + 1);
    await d.untilRestored('taken');
    stopProcess(xev);
    stopProcess(earlier);
    stopProcess(history);
    stopProcess(service);
  });

  test('a refused pick is shown as a desktop notification', { skip: !notifications && 'QV_NOTIFICATION_PROBE is not set' }, async () => {
    const service = startProcess(notifications, [], { env: d.probeEnv, stdio: ['ignore', 'pipe', 'ignore'] });
    await lineMatching(service.stdout, /^ready$/, 'notification probe');
    const shown = lineMatching(service.stdout, /^notify (.*)$/, 'the notification');
    await d.probeCommand('focus password');
    const refused = 'Failed to insert text: Password field detected - insertion blocked for security';
    assert.deepEqual(await d.pick(d.probeWindow, 'must not arrive'), { rejected: refused, type: 'string' });
    assert.equal((await shown)[1], `Quorvinel\tPrompt not inserted\t${refused}`);
    await d.probeCommand('focus text');
    stopProcess(service);
  });
});
