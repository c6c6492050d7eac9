// Picking a prompt puts its text into the window that had the focus, on real targets: the real
// program driven through its bridge as the palette will drive it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { stopProcess } from './desktop.mjs';
import { InsertionDesktop, sleep, waitUntil } from './insertion_desktop.mjs';

const program = process.env.QV_PROGRAM;
const probe = process.env.QV_TEXT_PROBE;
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
    await sleep(RESTORE_WAIT);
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
    await sleep(RESTORE_WAIT);
    assert.equal(d.passwordText(), '');
    assert.equal(d.clipboardText(), 'kept as it was');
    assert.equal(await d.usageCount(), before);
    await d.probeCommand('focus text');
    stopProcess(earlier);
  });

  test('two insertions 20 ms apart arrive whole and in order', async () => {
    await d.probeCommand('clear');
    const earlier = await d.copyElsewhere('original');
    await d.showPaletteOver(d.probeWindow);
    const both = await d.inPage('palette', `const first = call("insert_and_hide", {id: args[0], text: "first\\n"});
      await new Promise((r) => setTimeout(r, 20));
      const second = call("insert_and_hide", {id: args[0], text: "second"});
      return Promise.all([first, second]);`, [d.promptId]);
    assert.deepEqual(both, { value: [null, null] });
    await waitUntil(() => d.probeText() === 'first\nsecond', 'both texts');
    await waitUntil(() => d.clipboardText() === 'original', 'the restored copy');
    stopProcess(earlier);
  });

  test('a 1 MiB text is pasted whole into a terminal', async () => {
    let large = '';
    for (let i = 0; large.length < 1024 * 1024; i++) large += `line ${i} \u00e9\u00e8 \u{1F600}\n`;
    assert.deepEqual(await d.pick(d.xtermWindow, large), { value: null });
    await waitUntil(() => d.terminalText().length >= large.length, 'the whole text in the terminal', 60000, 100);
    assert.equal(d.terminalText(), large);
  });
});
