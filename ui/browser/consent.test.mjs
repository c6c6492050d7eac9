// The statistics consent in chromium: what reaches the statistics endpoint before and after each
// answer.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { shownToasts, useMainPage } from './main_page.mjs';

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

  // In the page: window.__posts counts the requests to the endpoint as they are made, and
  // window.__postsOut those still on their way.
  function countPosts() {
    const fetchOnce = window.fetch;
    window.__posts = 0;
    window.__postsOut = 0;
    window.fetch = (url, init) => {
      if (!String(url).includes(':8081')) return fetchOnce(url, init);
      window.__posts++;
      window.__postsOut++;
      return fetchOnce(url, init).finally(() => window.__postsOut--);
    };
  }

  // The page's clock stands still; this runs it on in steps of 2 s, each taken once no request is
  // on its way (so none of them times out), until `done` holds, or for a minute of page time
  // without `done`. Fails naming what it waited for after 30 s.
  async function runTimers(page, done, what) {
    const until = Date.now() + 30_000;
    for (let ms = 0; done ? !(await done()) : ms < 60_000; ms += 2000) {
      if (Date.now() > until) throw new Error(`no ${what} after 30 s`);
      await page.waitForFunction(() => window.__postsOut === 0);
      await page.clock.runFor(2000);
    }
  }
  // The start has reached the statistics: the version is known and shown.
  const started = (page) => page.locator('[data-app-version]').getByText('v0.5.0').waitFor();

  test('asked once after start; Enable sends nothing until the next start, which reports install and count', async () => {
    const { page, context } = await open({ prompts: 4, storage: {}, clock: true });
    const batches = await recordPosts(context);
    await context.addInitScript(countPosts);
    await page.evaluate(countPosts);
    await page.getByText('Help improve Quorvinel?').waitFor();
    await page.keyboard.press('Escape');
    assert.ok(await page.getByText('Help improve Quorvinel?').isVisible());
    await page.getByRole('button', { name: 'Enable' }).click();
    assert.deepEqual(await page.evaluate(() => [localStorage.getItem('qv_analytics_consent_v2'), localStorage.getItem('qv_analytics_enabled')]), ['true', 'true']);
    await runTimers(page);
    assert.equal(await page.evaluate(() => window.__posts), 0);
    await page.reload();
    const sent = () => batches.flatMap((b) => b.events);
    await runTimers(page, async () => sent().length >= 2, 'install and count sent');
    await started(page);
    await runTimers(page);
    const events = sent().map((e) => [e.name, e.properties]);
    assert.deepEqual(events, [['app_installed', {}], ['heartbeat', { promptCount: 4 }]]);
    assert.equal(batches[0].app_version, '0.5.0');
    assert.equal(batches[0].platform, 'linux');
    assert.match(batches[0].anon_id, /^[0-9a-f-]{36}$/);
    assert.equal(await page.getByText('Help improve Quorvinel?').count(), 0);
    await context.close();
  });

  test('No thanks: stored, never asked again, nothing sent', async () => {
    const { page, context } = await open({ prompts: 1, storage: {}, clock: true });
    const batches = await recordPosts(context);
    await context.addInitScript(countPosts);
    await page.getByRole('button', { name: 'No thanks' }).click();
    assert.deepEqual(await page.evaluate(() => [localStorage.getItem('qv_analytics_consent_v2'), localStorage.getItem('qv_analytics_enabled')]), ['true', 'false']);
    await page.reload();
    await started(page);
    await runTimers(page);
    assert.equal(await page.getByText('Help improve Quorvinel?').count(), 0);
    assert.equal(await page.evaluate(() => window.__posts), 0);
    assert.deepEqual(batches, []);
    assert.deepEqual((await shownToasts(page)).filter((t) => t.startsWith('Error')), []);
    await context.close();
  });
});
