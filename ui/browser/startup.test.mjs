// The main window's start-up in chromium with a scripted bridge: the order of its calls, the
// 5000 ms fallback, the error bar, the update notice, and the plain browser preview.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { calls, shownToasts, toast, toasts, useMainPage } from './main_page.mjs';

const openMain = useMainPage();
const save = (page) => page.locator('[data-editor-save]');
const cards = (page) => page.locator('[data-prompt-id]').count();

describe('start-up', () => {
  test('calls in order, then listens; the version badge and the welcome toast show', async () => {
    // The clock stands still: the update check 5000 ms after the start never joins the calls.
    const { page, context, errors } = await openMain({ prompts: 3, clock: true });
    await toast(page, 'Welcome to Quorvinel');
    const order = (await calls(page)).filter((c) => c !== 'plugin:app|version');
    assert.deepEqual(order, ['init_app', 'list_prompts', 'get_all_tags', 'get_all_categories', 'get_current_hotkey',
      'register_hotkey', 'listen hotkey-triggered', 'listen prompts-data-changed']);
    assert.equal(await page.locator('[data-app-version]').innerText(), 'v0.5.0');
    assert.equal(await cards(page), 3);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a refused hotkey: its own reason shows with the way to settings, and the page still listens', async () => {
    const reason = 'Failed to register hotkey: This hotkey combination is already in use by another application.';
    const { page, context } = await openMain({ prompts: 1, state: { fail: { register_hotkey: reason } } });
    const bar = page.getByRole('alert');
    await bar.getByText(reason).waitFor();
    assert.deepEqual(await shownToasts(page), []);
    await page.evaluate(() => { window.__bridgeState.prompts = [...window.__bridgeState.prompts, { ...window.__bridgeState.prompts[0], id: 'other', title: 'Arrived' }]; window.__pushEvent('prompts-data-changed'); });
    await page.getByText('Arrived').waitFor();
    await page.evaluate(() => window.__pushEvent('hotkey-triggered'));
    await toast(page, 'Hotkey Activated');
    await bar.getByRole('button', { name: 'Open Settings' }).click();
    await page.getByRole('dialog', { name: 'Settings' }).waitFor();
    await context.close();
  });

  test('a failed init_app loads nothing and listens to nothing', async () => {
    const { page, context } = await openMain({ prompts: 2, state: { fail: { init_app: 'Database error: locked' } }, clock: true });
    await toast(page, 'Initialization Error - App will continue to work');
    assert.deepEqual((await calls(page)).filter((c) => c !== 'plugin:app|version'), ['init_app']);
    await page.locator('[data-load-failure]').getByText('Database error: locked').waitFor();
    assert.equal(await page.getByText('No prompts yet').count(), 0);
    await context.close();
  });

  test('the page shows after 5000 ms while init_app still runs', async () => {
    const { page, context } = await openMain({ state: { hold: ['init_app'] }, clock: true });
    await page.getByText('🔄 Loading Quorvinel v2.0').waitFor();
    await page.getByText('Please wait while we set up everything...').waitFor();
    await page.clock.runFor(4900);
    assert.equal(await page.getByText('New Prompt').count(), 0);
    await page.clock.runFor(200);
    await page.getByText('New Prompt').waitFor();
    await context.close();
  });

  test('a failed load shows its reason in the list with Retry; no welcome, no invitation', async () => {
    // The clock stands still, so the error toast is still there however slow the machine.
    const { page, context } = await openMain({ state: { fail: { list_prompts: 'Database error: database is locked' } }, clock: true });
    const failure = page.locator('[data-load-failure]');
    await failure.getByText('Database error: database is locked').waitFor();
    await failure.getByText('Your prompts could not be loaded').waitFor();
    assert.equal(await page.getByText('No prompts yet').count(), 0);
    assert.deepEqual(await toasts(page), ['Error: Failed to load prompts']);
    await page.evaluate(() => { delete window.__bridgeState.fail; });
    await failure.getByRole('button', { name: 'Retry' }).click();
    await page.getByText('No prompts yet').waitFor();
    assert.equal(await failure.count(), 0);
    assert.equal(await page.getByRole('alert').count(), 0);
    await context.close();
  });
});

describe('update notice', () => {
  test('offered, installing, failed, still running, dismissed', async () => {
    const offer = { version: '9.1.0', body: null, date: null };
    const { page, context } = await openMain({ state: { offer }, clock: true });
    await page.clock.runFor(4000);
    const pill = page.getByRole('button', { name: 'Update available: v9.1.0' });
    assert.equal(await pill.count(), 0);
    await page.clock.runFor(1100);
    await pill.waitFor();
    await pill.hover();
    await page.getByText('v9.1.0 is ready to install.').waitFor();
    await page.evaluate(() => { window.__bridgeState.fail = { install_update: 'download failed' }; });
    await page.getByRole('button', { name: 'Install & restart' }).click();
    await toast(page, 'Update failed to install — try again from Settings');
    await page.evaluate(() => { delete window.__bridgeState.fail; window.__bridgeState.hold = ['install_update']; });
    await page.getByRole('button', { name: 'Install & restart' }).click();
    const installing = page.getByRole('button', { name: 'Installing…' });
    assert.ok(await installing.isDisabled());
    assert.ok(await page.getByRole('button', { name: 'Not now' }).isDisabled());
    await context.close();
  });

  test('an install that answers without ending the program leaves the installing state; Not now hides that version', async () => {
    const { page, context } = await openMain({ state: { offer: { version: '9.2.0', body: null, date: null } }, clock: true });
    await page.clock.runFor(5100);
    await page.getByRole('button', { name: 'Update available: v9.2.0' }).hover();
    await page.getByRole('button', { name: 'Install & restart' }).click();
    await page.getByRole('button', { name: 'Install & restart' }).waitFor();
    assert.ok(await page.getByRole('button', { name: 'Install & restart' }).isEnabled());
    await page.getByRole('button', { name: 'Not now' }).click();
    await page.clock.runFor(21_600_000);
    assert.equal(await page.getByRole('button', { name: /Update available/ }).count(), 0);
    assert.equal((await calls(page)).filter((c) => c === 'check_for_updates').length, 2);
    await context.close();
  });
});

describe('browser preview', () => {
  test('works on browser storage alone', async () => {
    const { page, context, errors } = await openMain({ bridge: false });
    await toast(page, 'Welcome to Quorvinel');
    await page.getByRole('button', { name: 'New Prompt' }).click();
    await page.getByPlaceholder('Enter prompt title').fill('Local');
    await page.getByPlaceholder('Enter your prompt content here...').fill('Kept in storage');
    await save(page).click();
    await page.locator('[data-prompt-id]').getByText('Local').waitFor();
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('qv_web_prompts')).map((p) => p.title));
    assert.deepEqual(stored, ['Local']);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
