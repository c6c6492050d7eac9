// The global hotkey of the real program with Cyrillic layouts, keys pressed as the user's keyboard
// sends them (QV_KEY_PRESSER: the keys as they are, in whichever group is active; xdotool would
// lock the group each key needs): recorded in Settings with a Russian group active, saved,
// pressed there, registered and pressed with a Russian layout alone, the group left as it was.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';

import { startMainPage } from './main_page.mjs';
import { CALL } from './webdriver.mjs';

const binary = process.env.QV_PROGRAM;
const presser = process.env.QV_KEY_PRESSER;
const CTRL_ALT_K = ['LCTL', 'LALT', 'AC08'];  // K on a US keyboard; л with a Russian group
// Within the driver's own 30 s for a script, so that a timeout names what it waited for.
const WAIT_MS = 20000;

let program;
const x = (command, ...args) => execFileSync(command, args, { env: program.desktop.env, encoding: 'utf8' });
const until = (condition) => program.until(condition, WAIT_MS);
const press = (keys) => x(presser, 'press', ...keys);
const activeGroup = () => Number(x(presser, 'group').trim());

async function inPage(label, body) {
  await program.session.switchTo(program.handles[label]);
  const reply = await program.session.run(CALL + body);
  if ('rejected' in reply) throw new Error(String(reply.rejected));
  return reply.value;
}

// Presses the keys and waits for the palette to come up; hides it again.
async function pressOpensPalette(keys) {
  press(keys);
  await program.session.switchTo(program.handles.palette);
  assert.equal(await until(`document.visibilityState === 'visible' && 'shown'`), 'shown', `${keys} did not open the palette`);
  await inPage('main', 'return call("hide_palette");');
  await program.session.switchTo(program.handles.palette);
  await until(`document.visibilityState === 'hidden'`);
}

describe('keyboard layouts', { skip: (!binary || !presser) && 'QV_PROGRAM or QV_KEY_PRESSER is not set', concurrency: false }, () => {
  before(async () => { program = await startMainPage(binary); });
  after(async () => { await program?.stop(); });

  test('with a Russian group active, Ctrl+Alt+K is recorded by its key, saved, and opens the palette', async () => {
    x('setxkbmap', '-layout', 'us,ru');
    x(presser, 'lock', '2');
    assert.equal(activeGroup(), 2);
    await program.session.switchTo(program.handles.main);
    await until(`document.querySelector('header [title="Settings"]')`);
    await program.session.run(`document.querySelector('header [title="Settings"]').click(); return null;`);
    await until(`document.querySelector('[aria-label="Current Hotkey"]')`);
    await program.session.run(`document.querySelector('[aria-label="Current Hotkey"]').click(); return null;`);
    await until(`document.body.textContent.includes('Recording...')`);
    press(CTRL_ALT_K);
    await until(`document.querySelector('[aria-label="Current Hotkey"]').value === 'Ctrl + Alt + K'`);
    await program.clickButton('Save Settings');
    const saved = await until(`[...document.querySelectorAll('[data-toast-title]')].map((e) => e.dataset.toastTitle)
      .find((t) => t.startsWith('Settings Saved') || t.startsWith('Hotkey unchanged'))`);
    assert.equal(saved, 'Settings Saved - Hotkey and theme updated');
    await pressOpensPalette(CTRL_ALT_K);
    assert.equal(activeGroup(), 2);
  });

  test('with a Russian layout alone, Ctrl+Alt+K registers and its key opens the palette', async () => {
    x('setxkbmap', '-layout', 'ru');
    const spec = { ctrl: true, shift: false, alt: true, vk: 75 };
    assert.equal(await inPage('main', `return call("register_hotkey_with_spec", {spec: ${JSON.stringify(spec)}});`), null);
    await pressOpensPalette(CTRL_ALT_K);
    assert.equal(activeGroup(), 1);
  });
});
