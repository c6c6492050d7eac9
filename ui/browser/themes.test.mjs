// Themes in a real browser: the colour variables each theme sets, the dark theme's primary, text
// selection, and dialog panels that hide the page below them.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { useBrowser } from './harness.mjs';
import { openMain } from './main_page.mjs';

const holder = useBrowser();

const variables = (page) => page.evaluate(() => {
  const style = getComputedStyle(document.getElementById('app-root'));
  const read = (name) => style.getPropertyValue(`--${name}`).trim();
  return { primary: read('primary'), ring: read('ring'), background: read('background'), card: read('card') };
});

describe('themes', () => {
  test('each stored theme sets its colour variables on the root', async () => {
    const { page, context, errors } = await holder.browser.open('index.html');
    for (const [theme, primary, background] of [
      [undefined, '240 5.9% 10%', '0 0% 98%'],
      ['default', '240 5.9% 10%', '0 0% 98%'],
      ['emerald', '160 84% 27%', '0 0% 98%'],
      ['purple', '259 94% 61%', '0 0% 98%'],
      ['rose', '339 89% 46%', '0 0% 98%'],
      ['amber', '38 92% 32%', '0 0% 98%'],
      ['slate', '215 20% 35%', '0 0% 98%'],
      ['dark', '217 91% 60%', '240 6% 8%'],
      ['unknown', '240 5.9% 10%', '0 0% 98%'],
    ]) {
      await page.evaluate((name) => (name ? localStorage.setItem('qv_theme', name) : localStorage.removeItem('qv_theme')), theme);
      await page.reload();
      await page.waitForSelector('#app-root');
      const root = await page.getAttribute('#app-root', 'class');
      assert.ok(root.includes(`theme-${theme ?? 'default'}`), root);
      assert.equal(root.split(' ').includes('dark'), theme === 'dark');
      assert.deepEqual(await variables(page), { primary, ring: primary, background, card: theme === 'dark' ? '240 6% 16%' : '0 0% 100%' }, theme);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('only prompt texts and fields allow selection', async () => {
    const { page, context } = await holder.browser.open('index.html');
    await page.waitForSelector('#app-root');
    const selection = await page.evaluate(() => {
      const make = (tag, cls) => {
        const el = document.createElement(tag);
        if (cls) el.className = cls;
        document.getElementById('app-root').append(el);
        return getComputedStyle(el).userSelect;
      };
      return [make('h2'), make('button'), make('div', 'prompt-title-selectable'), make('div', 'prompt-content-selectable'), make('textarea')];
    });
    assert.deepEqual(selection, ['none', 'none', 'text', 'text', 'text']);
    await context.close();
  });

  test('the settings and version history panels are opaque, at 1024x600 and 1280x800, in the light and dark themes', async () => {
    const seen = [];
    const panel = (page, name) => page.locator(`[role=dialog][aria-label="${name}"] > div`).first()
      .evaluate((el) => [getComputedStyle(el).backgroundColor, getComputedStyle(el).opacity]);
    for (const [width, height] of [[1024, 600], [1280, 800]]) {
      for (const theme of ['default', 'dark']) {
        const { page, context } = await openMain(holder.browser, {
          prompts: 12,
          storage: { qv_analytics_consent_v2: 'true', qv_theme: theme },
          state: { versions: [{ id: 1, prompt_id: 'p0', version_number: 1, title: 'Old', content: 'old', category: null, tags: [], created_at: '2026-01-01T00:00:00Z' }] },
        });
        await page.setViewportSize({ width, height });
        await page.getByTitle('Settings').click();
        seen.push([`${width}x${height} ${theme} Settings`, ...(await panel(page, 'Settings'))]);
        await page.keyboard.press('Escape');
        await page.locator('[data-prompt-id=p0]').getByTitle('Edit prompt').click();
        await page.getByRole('button', { name: 'History' }).click();
        await page.locator('[data-version-preview]').waitFor();
        seen.push([`${width}x${height} ${theme} Version History`, ...(await panel(page, 'Version History'))]);
        await context.close();
      }
    }
    const seeThrough = seen.filter(([, colour, opacity]) => !/^rgb\(/.test(colour) || opacity !== '1');
    assert.deepEqual(seeThrough, []);
  });
});
