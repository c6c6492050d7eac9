// The cards' layout in chromium: titles, clamped previews and footers in both views at the widths
// the window allows, and the list's scroll position when the search or a filter changes.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { useMainPage } from './main_page.mjs';

const open = useMainPage();

// Long titles that differ only at their end, long previews, figures of several digits.
const make = `(i) => ({
  title: 'Interview questions for a senior engineer, round ' + (i + 1) + (i % 3 ? ' with a longer tail of words' : ''),
  content: 'Ask about the last project you shipped and what you would change. '.repeat(4 + (i % 5)),
  category: 'Hiring', tags: ['interview'], usage_count: 5 + i * 1013 })`;

// Page-side: what is wrong with each card as drawn.
const faults = (page) => page.evaluate(() => {
  const found = [];
  for (const card of document.querySelectorAll('[data-prompt-id]')) {
    const id = card.dataset.promptId;
    const title = card.querySelector('h3');
    const view = document.querySelector('[data-prompt-list]').dataset.promptList;
    const titleLine = parseFloat(getComputedStyle(title).lineHeight);
    if (title.title !== title.textContent) found.push(`${id}: no full title on hover`);
    if (view === 'grid' && title.clientHeight < 2 * titleLine - 1 && title.scrollHeight > title.clientHeight + 1) {
      found.push(`${id}: title cut on its first line`);
    }
    const preview = card.querySelector('.line-clamp-3');
    const line = parseFloat(getComputedStyle(preview).lineHeight);
    const box = preview.parentElement.getBoundingClientRect();
    const lines = preview.getBoundingClientRect();
    // The visible box must end at the end of a whole line of text.
    const shown = Math.min(box.bottom - parseFloat(getComputedStyle(preview.parentElement).paddingBottom), lines.bottom) - lines.top;
    if (Math.abs(shown / line - Math.round(shown / line)) > 0.05) found.push(`${id}: preview shows ${(shown / line).toFixed(2)} lines`);
    for (const figure of card.querySelectorAll('.text-xs span')) {
      if (figure.getClientRects().length > 1) found.push(`${id}: footer figure "${figure.textContent}" wraps`);
    }
  }
  return found;
});

describe('cards', () => {
  test('titles, previews and footers in the grid and the list from 800 px up', async () => {
    const { page, context } = await open({ prompts: 30, make });
    await page.locator('[data-prompt-id=p29]').waitFor();
    for (const view of ['grid', 'list']) {
      if ((await page.locator('[data-prompt-list]').getAttribute('data-prompt-list')) !== view) {
        await page.getByRole('button', { name: view === 'grid' ? 'Grid view' : 'List view' }).click();
        await page.locator(`[data-prompt-list=${view}]`).waitFor();
      }
      for (const width of [800, 1024, 1280, 1600]) {
        await page.setViewportSize({ width, height: 800 });
        assert.deepEqual(await faults(page), [], `${view} at ${width} px`);
      }
    }
    await context.close();
  });
});

describe('drawing a new result', () => {
  test('a search keeps the cards of the prompts it still shows and builds only the new ones', async () => {
    const { page, context } = await open({ prompts: 300, make: `(i) => ({ title: 'Prompt ' + i, content: 'Body ' + i })` });
    await page.locator('[data-prompt-id=p49]').waitFor();
    const search = page.getByPlaceholder('Search prompts...');
    const count = () => page.evaluate(() => window.__cards);
    await page.evaluate(() => {
      window.__cards = { built: 0, gone: 0 };
      new MutationObserver((changes) => {
        for (const change of changes) {
          for (const node of change.addedNodes) if (node.nodeName === 'ARTICLE') window.__cards.built++;
          for (const node of change.removedNodes) if (node.nodeName === 'ARTICLE') window.__cards.gone++;
        }
      }).observe(document.querySelector('[data-prompt-list]'), { childList: true });
    });
    // Prompt 1 and 10-19 were shown already; 100-138 are new.
    await search.fill('prompt 1');
    await page.getByText('Found 111 of 300 prompts').waitFor();
    assert.deepEqual(await count(), { built: 39, gone: 39 });
    await search.fill('prompt 12');
    await page.getByText('Found 11 of 300 prompts').waitFor();
    assert.deepEqual(await page.locator('[data-prompt-id] h3').allInnerTexts().then((t) => t.slice(0, 2)), ['Prompt 12', 'Prompt 120']);
    assert.deepEqual(await count(), { built: 39, gone: 78 });
    await context.close();
  });

  test('a press over an unchanged library covers nothing and shows its notification without motion', async () => {
    // The clock stands still: the notification stays, and the cover's delay passes when the test says.
    const { page, context } = await open({ prompts: 60, make: `(i) => ({ title: 'Prompt ' + i, content: 'Body ' + i })`, clock: true });
    await page.locator('[data-prompt-id=p49]').waitFor();
    await page.evaluate(() => {
      window.__covers = 0;
      new MutationObserver((changes) => {
        for (const change of changes) for (const node of change.addedNodes) if (node.querySelector?.('[data-list-loading]')) window.__covers++;
      }).observe(document.querySelector('[data-list-area]'), { childList: true, subtree: true });
    });
    const listed = () => page.evaluate(() => window.__calls.filter((c) => c.cmd === 'list_prompts').length);
    const before = await listed();
    await page.evaluate(() => { window.__pushEvent('prompts-data-changed'); window.__pushEvent('hotkey-triggered'); });
    const toast = page.locator('[data-toast-title="Hotkey Activated"]');
    await toast.waitFor();
    assert.equal(await listed(), before + 1);
    assert.deepEqual(await toast.evaluate((el) => document.getAnimations().filter((a) => el.contains(a.effect?.target)).length), 0);
    // Past the time a slow reload waits before covering the list.
    await page.clock.runFor(500);
    assert.equal(await page.evaluate(() => window.__covers), 0);
    await context.close();
  });
});

describe('reloading the list', () => {
  test('a reload covers the cards with the indicator, keeps their size and place, and builds none', async () => {
    const { page, context } = await open({ prompts: 120, make: `(i) => ({ title: 'Prompt ' + i, content: 'Body ' + i })` });
    await page.locator('[data-prompt-id=p49]').waitFor();
    const area = page.locator('[data-list-area]');
    await area.evaluate((el) => {
      el.scrollTop = 600;
      window.__built = 0;
      new MutationObserver((changes) => {
        for (const change of changes) for (const node of change.addedNodes) if (node.nodeName === 'ARTICLE') window.__built++;
      }).observe(document.querySelector('[data-prompt-list]'), { childList: true });
    });
    // Cards that scrolled into view take their drawn size in the next frames.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const before = await area.evaluate((el) => [el.scrollHeight, el.scrollTop]);
    const place = () => area.evaluate((el) => [el.scrollHeight, el.scrollTop]);

    await page.evaluate(() => { window.__bridgeState.hold = ['list_prompts']; window.__pushEvent('prompts-data-changed'); });
    await page.locator('[data-list-loading]').waitFor();
    // Nothing of the list shows through the indicator's cover.
    const covered = await area.evaluate((el) => {
      const box = el.getBoundingClientRect();
      return document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2)?.closest('[data-prompt-id]') ?? null;
    });
    assert.equal(covered, null);
    assert.deepEqual(await place(), before);

    await page.evaluate(() => { window.__bridgeState.hold = []; window.__pushEvent('prompts-data-changed'); });
    await page.locator('[data-list-loading]').waitFor({ state: 'detached' });
    assert.deepEqual(await place(), before);
    assert.equal(await page.evaluate(() => window.__built), 0);
    await context.close();
  });
});

describe('scroll position', () => {
  test('a new search text or filter shows the results from the top', async () => {
    const { page, context } = await open({ prompts: 40, make });
    await page.locator('[data-prompt-id=p39]').waitFor();
    const area = page.locator('[data-list-area]');
    const scrolledDown = () => area.evaluate((el) => { el.scrollTop = el.scrollHeight; return el.scrollTop; });
    const atTop = () => page.waitForFunction(() => document.querySelector('[data-list-area]').scrollTop === 0);

    assert.ok(await scrolledDown() > 1000);
    await page.getByPlaceholder('Search prompts...').fill('round 1');
    await page.getByText('Found 11 of 40 prompts').waitFor();
    await atTop();

    await page.getByPlaceholder('Search prompts...').fill('');
    await page.locator('[data-prompt-id=p39]').waitFor();
    assert.ok(await scrolledDown() > 1000);
    await page.getByRole('button', { name: 'Filters' }).click();
    await page.getByLabel('Category').selectOption('Hiring');
    await page.getByText('Found 40 of 40 prompts').waitFor();
    await atTop();
    await context.close();
  });
});
