// The statistics consent in chromium: what reaches the statistics endpoint before and after each
// answer.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { toasts, useMainPage } from './main_page.mjs';

const open = useMainPage();

describe('usage statistics consent', () => {
  // Records what reaches the statistics endpoint (the pages on 127.0.0.1 post to localhost:8081).
  async function recordPosts(context) {
    const batches = [];
    await context.route('http://localhost:8081/**', async (route) => {
      if (route.request().method() === 'POST') batches.push(JSON.parse(route.request().postData()));
      await route.fulfill({
        status: 200,
        contentType: 'application/json',
        headers: { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'content-type' },
        body: '{}',
      });
    });
    return batches;
  }

  test('asked once after start; Enable sends nothing until the next start, which reports install and count', async () => {
    const { page, context } = await open({ prompts: 4, storage: {} });
    const batches = await recordPosts(context);
    await page.getByText('Help improve Quorvinel?').waitFor();
    await page.keyboard.press('Escape');
    assert.ok(await page.getByText('Help improve Quorvinel?').isVisible());
    await page.getByRole('button', { name: 'Enable' }).click();
    assert.deepEqual(await page.evaluate(() => [localStorage.getItem('qv_analytics_consent_v2'), localStorage.getItem('qv_analytics_enabled')]), ['true', 'true']);
    await page.waitForTimeout(300);
    assert.deepEqual(batches, []);
    await page.reload();
    await page.getByText('Welcome to Quorvinel').first().waitFor().catch(() => {});
    for (let i = 0; i < 50 && batches.flatMap((b) => b.events).length < 2; i++) await page.waitForTimeout(100);
    const events = batches.flatMap((b) => b.events).map((e) => [e.name, e.properties]);
    assert.deepEqual(events, [['app_installed', {}], ['heartbeat', { promptCount: 4 }]]);
    assert.equal(batches[0].app_version, '0.5.0');
    assert.equal(batches[0].platform, 'linux');
    assert.match(batches[0].anon_id, /^[0-9a-f-]{36}$/);
    assert.equal(await page.getByText('Help improve Quorvinel?').count(), 0);
    await context.close();
  });

  test('No thanks: stored, never asked again, nothing sent', async () => {
    const { page, context } = await open({ prompts: 1, storage: {} });
    const batches = await recordPosts(context);
    await page.getByRole('button', { name: 'No thanks' }).click();
    assert.deepEqual(await page.evaluate(() => [localStorage.getItem('qv_analytics_consent_v2'), localStorage.getItem('qv_analytics_enabled')]), ['true', 'false']);
    await page.reload();
    await page.getByRole('button', { name: 'New Prompt' }).waitFor();
    await page.waitForTimeout(500);
    assert.equal(await page.getByText('Help improve Quorvinel?').count(), 0);
    assert.deepEqual(batches, []);
    assert.deepEqual((await toasts(page)).filter((t) => t.startsWith('Error')), []);
    await context.close();
  });
});
