// The settings dialog in chromium with a scripted bridge: the hotkey recorder, the theme, the
// export download, the update states and the statistics switch.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { CLOCK_START, callsOf, toast, useMainPage } from './main_page.mjs';

const open = useMainPage();
const hotkeyField = (page) => page.getByLabel('Current Hotkey');

async function openSettings(page) {
  await page.getByTitle('Settings', { exact: true }).click();
  await page.getByText('Configure your Quorvinel preferences').waitFor();
}

describe('settings', () => {
  test('records Ctrl+Alt+K, saves it with the theme, and the theme is sent to the palette', async () => {
    const { page, context } = await open();
    await toast(page, 'Welcome to Quorvinel');
    await openSettings(page);
    assert.equal(await hotkeyField(page).inputValue(), 'Ctrl + Shift + Space');
    await hotkeyField(page).click();
    await page.getByText('Recording... Press any key combination').waitFor();
    // Only the prompt shows: the recorded text is hidden and the prompt's face is opaque.
    assert.deepEqual(await hotkeyField(page).evaluate((field) => {
      const box = field.getBoundingClientRect();
      const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2).closest('div');
      return [getComputedStyle(field).color, top.textContent, /rgba\(.*, 0?\.\d+\)/.test(getComputedStyle(top).backgroundColor)];
    }), ['rgba(0, 0, 0, 0)', 'Recording... Press any key combination', false]);
    await page.keyboard.down('Control');
    await page.keyboard.down('Alt');
    assert.ok(await page.getByText('Recording...').isVisible());
    await page.keyboard.press('k');
    await page.keyboard.up('Alt');
    await page.keyboard.up('Control');
    assert.equal(await hotkeyField(page).inputValue(), 'Ctrl + Alt + K');
    await page.getByTitle('Theme').selectOption('rose');
    await page.getByRole('button', { name: 'Save Settings' }).click();
    await toast(page, 'Settings Saved - Hotkey and theme updated');
    assert.deepEqual(await callsOf(page, 'register_hotkey_with_spec'), [{ spec: { ctrl: true, shift: false, alt: true, vk: 75 } }]);
    assert.deepEqual(await callsOf(page, 'plugin:event|emit'), [{ event: 'theme-changed', payload: 'rose' }]);
    assert.ok((await page.getAttribute('#app-root', 'class')).includes('theme-rose'));
    assert.equal(await page.evaluate(() => localStorage.getItem('qv_theme')), 'rose');
    await context.close();
  });

  test('a key pressed with a Cyrillic layout active records as the Latin letter of its key', async () => {
    const { page, context } = await open();
    await openSettings(page);
    await hotkeyField(page).click();
    await page.getByText('Recording... Press any key combination').waitFor();
    // What WebKitGTK gives for Ctrl+Alt and the key a US keyboard labels K, with a Russian group.
    await page.evaluate(() => document.body.dispatchEvent(new KeyboardEvent('keydown',
      { key: '\u043b', code: 'KeyK', ctrlKey: true, altKey: true, bubbles: true, cancelable: true })));
    await page.getByText('Recording... Press any key combination').waitFor({ state: 'detached' });
    assert.equal(await hotkeyField(page).inputValue(), 'Ctrl + Alt + K');
    await page.getByRole('button', { name: 'Save Settings' }).click();
    await toast(page, 'Settings Saved - Hotkey and theme updated');
    assert.deepEqual(await callsOf(page, 'register_hotkey_with_spec'), [{ spec: { ctrl: true, shift: false, alt: true, vk: 75 } }]);
    await context.close();
  });

  test('recording: F5 alone and Ctrl+Tab become the key, bare keys are refused with the reason, an arrow changes nothing, Escape cancels without a reason; Escape otherwise closes', async () => {
    const { page, context } = await open({ state: { hotkey: { ctrl: true, shift: false, alt: false, vk: 192 } } });
    await openSettings(page);
    assert.equal(await hotkeyField(page).inputValue(), 'Ctrl + VK_C0');
    const record = async (key) => {
      await hotkeyField(page).click();
      await page.keyboard.press(key);
      return hotkeyField(page).inputValue();
    };
    assert.equal(await record('F5'), 'F5');
    assert.equal(await record('ArrowUp'), 'F5');
    assert.equal(await record('Control+Tab'), 'Ctrl + Tab');
    const refusal = () => page.getByRole('alert').filter({ hasText: 'cannot be the hotkey' });
    const rule = 'A global hotkey needs Ctrl or Alt; only F1-F24 may be used alone or with Shift.';
    for (const [key, shown] of [['Tab', 'Tab'], ['Shift+A', 'Shift + A'], ['Space', 'Space']]) {
      assert.equal(await record(key), 'Ctrl + Tab');
      assert.equal(await refusal().textContent(), `${shown} cannot be the hotkey. ${rule}`);
    }
    // A cancel, alone or with Shift: the key stays and the last refusal goes.
    for (const key of ['Escape', 'Shift+Escape']) {
      assert.equal(await record('Space'), 'Ctrl + Tab');
      await refusal().waitFor();
      assert.equal(await record(key), 'Ctrl + Tab');
      await page.getByText('Recording... Press any key combination').waitFor({ state: 'detached' });
      assert.equal(await refusal().count(), 0, `${key} shows a refusal`);
    }
    assert.equal(await record('Control+Escape'), 'Ctrl + Escape');
    assert.equal(await refusal().count(), 0);
    assert.equal(await record('Shift+F12'), 'Shift + F12');
    assert.equal(await refusal().count(), 0);
    assert.ok(await page.getByText('Global Hotkey', { exact: true }).isVisible());
    await page.getByTitle('Reset to default (Ctrl+Shift+Space)').click();
    assert.equal(await hotkeyField(page).inputValue(), 'Ctrl + Shift + Space');
    await page.keyboard.press('Escape');
    await page.getByText('Global Hotkey', { exact: true }).waitFor({ state: 'detached' });
    assert.deepEqual(await callsOf(page, 'register_hotkey_with_spec'), []);
    await context.close();
  });

  test('from the keyboard: Enter and Space on the focused field start recording without scrolling; Escape keeps the old key and the dialog', async () => {
    const { page, context } = await open();
    await openSettings(page);
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Current Hotkey');
    const scrolled = () => page.getByText('Global Hotkey', { exact: true }).evaluate((heading) => {
      for (let box = heading.parentElement; box; box = box.parentElement) if (box.scrollHeight > box.clientHeight) return box.scrollTop;
      return null;
    });
    assert.equal(await scrolled(), 0, 'the dialog scrolls');
    const recording = page.getByText('Recording... Press any key combination');
    for (const [start, combination, shown] of [['Enter', 'Control+Alt+K', 'Ctrl + Alt + K'], ['Space', 'Shift+F12', 'Shift + F12']]) {
      await page.keyboard.press(start);
      await recording.waitFor();
      assert.equal(await scrolled(), 0, `${start} scrolled the dialog`);
      await page.keyboard.press(combination);
      await recording.waitFor({ state: 'detached' });
      assert.equal(await hotkeyField(page).inputValue(), shown);
    }
    await page.keyboard.press('Enter');
    await recording.waitFor();
    await page.keyboard.press('Escape');
    await recording.waitFor({ state: 'detached' });
    assert.equal(await hotkeyField(page).inputValue(), 'Shift + F12');
    assert.ok(await page.getByRole('dialog', { name: 'Settings' }).isVisible());
    await page.getByRole('button', { name: 'Save Settings' }).click();
    await toast(page, 'Settings Saved - Hotkey and theme updated');
    assert.deepEqual(await callsOf(page, 'register_hotkey_with_spec'), [{ spec: { ctrl: false, shift: true, alt: false, vk: 123 } }]);
    await context.close();
  });

  test('a refused hotkey keeps the theme and says why', async () => {
    const { page, context } = await open({ state: { fail: { register_hotkey_with_spec: 'Failed to register hotkey: taken' } } });
    await openSettings(page);
    await page.getByTitle('Theme').selectOption('slate');
    await page.getByRole('button', { name: 'Save Settings' }).click();
    await toast(page, 'Hotkey unchanged: Failed to register hotkey: taken');
    assert.ok((await page.getAttribute('#app-root', 'class')).includes('theme-slate'));
    await context.close();
  });

  test('exports every prompt as a dated JSON download', async () => {
    // The clock stands still: "Exported!" stays, and the date is the page's.
    const { page, context } = await open({ prompts: 3, clock: true });
    await openSettings(page);
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('button', { name: 'Export prompts to JSON' }).click(),
    ]);
    assert.equal(download.suggestedFilename(), `quorvinel-backup-${new Date(CLOCK_START).toISOString().slice(0, 10)}.json`);
    const text = await (await download.createReadStream()).toArray();
    assert.deepEqual(JSON.parse(Buffer.concat(text).toString()).map((p) => p.id), ['p0', 'p1', 'p2']);
    await page.getByRole('button', { name: 'Exported!' }).waitFor();
    await context.close();
  });

  test('update states: up to date for 4000 ms, an offer, a failed install, an install that returns', async () => {
    const { page, context } = await open({ clock: true });
    await openSettings(page);
    const check = page.getByRole('button', { name: 'Check for Updates' });
    await check.click();
    await page.getByText('You are up to date').waitFor();
    // A newer check replaces the pending return to idle.
    await page.clock.runFor(3000);
    await page.evaluate(() => { window.__bridgeState.offer = { version: '2.0.0', body: 'Line one\nLine two', date: null }; });
    await check.click();
    await page.getByRole('button', { name: 'Install v2.0.0' }).waitFor();
    await page.clock.runFor(2000);
    assert.ok(await page.getByRole('button', { name: 'Install v2.0.0' }).isVisible());
    assert.equal(await page.getByText('Line one').innerText(), 'Line one\nLine two');
    await page.evaluate(() => { window.__bridgeState.fail = { install_update: 'signature mismatch' }; });
    await page.getByRole('button', { name: 'Install v2.0.0' }).click();
    await page.getByText('Install failed').waitFor();
    assert.equal(await page.getByText('Check failed').count(), 0);
    await page.clock.runFor(4000);
    assert.equal(await page.getByText('Install failed').count(), 0);
    await page.evaluate(() => { delete window.__bridgeState.fail; });
    await check.click();
    await page.getByRole('button', { name: 'Install v2.0.0' }).click();
    await check.waitFor();
    assert.ok(await check.isEnabled());
    assert.equal(await page.getByText('Installing update, app will restart…').count(), 0);
    await page.evaluate(() => { window.__bridgeState.fail = { check_for_updates: 'Update check timed out' }; });
    await check.click();
    await page.getByText('Check failed').waitFor();
    await context.close();
  });

  test('the privacy switch acts at once and Cancel does not undo it', async () => {
    const { page, context } = await open({ storage: { qv_analytics_consent_v2: 'true', qv_analytics_enabled: 'true' } });
    await openSettings(page);
    const box = page.getByLabel('Enable anonymous analytics');
    assert.ok(await box.isChecked());
    await box.uncheck();
    await page.getByRole('button', { name: 'Cancel' }).click();
    assert.equal(await page.evaluate(() => localStorage.getItem('qv_analytics_enabled')), 'false');
    await context.close();
  });

  test('the theme list is 14 rem wide, and the Theme and Privacy headings show their icons', async () => {
    const { page, context } = await open();
    await openSettings(page);
    assert.equal(await page.getByTitle('Theme').evaluate((el) => el.getBoundingClientRect().width), 224);
    for (const heading of ['Application Theme', 'Privacy']) {
      const icon = page.locator('h3', { hasText: heading }).locator('svg');
      assert.equal(await icon.count(), 1, heading);
    }
    await context.close();
  });
});
