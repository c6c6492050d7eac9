// Right-to-left texts in chromium: every element that shows a prompt's title, content, category or
// tags takes its direction from that text (each paragraph from its own first letter), the layout
// around it stays as it is, and the caret of the long-content field moves through a right-to-left
// line as it is drawn.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { useBrowser } from './harness.mjs';
import { openMain } from './main_page.mjs';

const holder = useBrowser();

const AR = 'مرحبا بالعالم!';
const HE = 'שלום עולם 2024';
const AR_CONTENT = 'هذا نص عربي فيه 42 رقما.';
// p0 Arabic, p1 Hebrew content under an English title, p2 English; p3 too long for a text area.
const make = `(i) => [
  { title: '${AR}', content: '${AR_CONTENT}', category: 'فئة', tags: ['وسم'] },
  { title: 'Greeting', content: '${HE}', category: 'Writing', tags: ['hello'] },
  { title: 'Plain', content: 'Just English text.', tags: ['en'] },
  { title: 'Long', content: '${AR_CONTENT}\\nAn English paragraph.\\n' + '${AR}\\n'.repeat(20000) },
][i]`;

// Page-side: the computed direction of each element `selector` finds, in order.
const directions = (page, selector) => page.locator(selector).evaluateAll((all) => all.map((el) => getComputedStyle(el).direction));
// Page-side: where the text of the element's `line`-th paragraph (of its text node) is drawn
// against the element's own box: 'right' when it ends at the box's right edge, 'left' when it
// starts at the left one.
const sideOf = (page, selector, line) => page.locator(selector).evaluate((box, n) => {
  const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
  const nodes = [];
  while (walker.nextNode()) nodes.push(walker.currentNode);
  const text = nodes.map((t) => t.data).join('');
  const start = text.split('\n').slice(0, n).join('\n').length + (n ? 1 : 0);
  const end = start + text.split('\n')[n].length;
  const at = (offset) => {
    for (const node of nodes) {
      if (offset <= node.data.length) return [node, offset];
      offset -= node.data.length;
    }
    return [nodes.at(-1), nodes.at(-1).data.length];
  };
  const range = document.createRange();
  range.setStart(...at(start));
  range.setEnd(...at(end));
  const drawn = range.getBoundingClientRect();
  const style = getComputedStyle(box);
  const inner = box.getBoundingClientRect();
  const left = inner.left + parseFloat(style.paddingLeft);
  const right = inner.right - parseFloat(style.paddingRight);
  if (Math.abs(drawn.right - right) < 4) return 'right';
  if (Math.abs(drawn.left - left) < 4) return 'left';
  return `neither (${Math.round(drawn.left - left)} from the left, ${Math.round(right - drawn.right)} from the right)`;
}, line);

describe('text direction', () => {
  test('cards, the filter summary and the editor take each text\'s direction; buttons and icons stay in place', async () => {
    const { page, context, errors } = await openMain(holder.browser, { prompts: 3, make });
    await page.locator('[data-prompt-id=p2]').waitFor();
    assert.deepEqual(await directions(page, '[data-prompt-id] h3'), ['rtl', 'ltr', 'ltr']);
    assert.deepEqual(await directions(page, '[data-prompt-id] p.prompt-content-selectable'), ['rtl', 'rtl', 'ltr']);
    assert.deepEqual(await directions(page, '[data-prompt-id=p0] .tag-modern span[dir]'), ['rtl', 'rtl']);
    assert.equal(await sideOf(page, '[data-prompt-id=p0] h3', 0), 'right');
    assert.equal(await sideOf(page, '[data-prompt-id=p2] h3', 0), 'left');
    // The card's buttons stay right of its title, the category's icon left of its name, "#" before the tag.
    const layout = await page.locator('[data-prompt-id=p0]').evaluate((card) => {
      const box = (el) => el.getBoundingClientRect();
      const chip = card.querySelector('[title^="Filter by category"]');
      const tag = card.querySelector('[title^="Filter by tag"]');
      return {
        buttons: box(card.querySelector('[title="Copy to clipboard"]')).left >= box(card.querySelector('h3')).right - 1,
        icon: box(chip.querySelector('svg')).right <= box(chip.querySelector('span')).left + 1,
        hash: tag.textContent.startsWith('#') && getComputedStyle(tag).direction === 'ltr',
      };
    });
    assert.deepEqual(layout, { buttons: true, icon: true, hash: true });

    await page.locator('[data-prompt-id=p0]').getByTitle('Filter by tag: وسم').click();
    await page.getByText('Found 1 of 3 prompts').waitFor();
    assert.deepEqual(await directions(page, '[data-filter-summary] span[dir]'), ['rtl']);

    await page.locator('[data-prompt-id=p0]').getByTitle('Edit prompt').click();
    const dialog = page.getByRole('dialog', { name: 'Edit Prompt' });
    await dialog.waitFor();
    assert.deepEqual(await directions(page, '[role=dialog] input[placeholder="Enter prompt title"], [role=dialog] textarea'), ['rtl', 'rtl']);
    assert.deepEqual(await directions(page, '[role=dialog] [data-tag-chip] span'), ['rtl']);
    await page.getByLabel('Tags').fill('وسم جديد');
    assert.equal(await page.getByLabel('Tags').evaluate((field) => getComputedStyle(field).direction), 'rtl');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the long content: its preview and its field set each paragraph\'s direction, and the caret moves one letter a key', async () => {
    const { page, context } = await openMain(holder.browser, { prompts: 4, make });
    await page.locator('[data-prompt-id=p3]').getByTitle('Edit prompt').click();
    const head = page.locator('[data-large-content] pre');
    await head.waitFor();
    assert.deepEqual([await sideOf(page, '[data-large-content] pre', 0), await sideOf(page, '[data-large-content] pre', 1)], ['right', 'left']);

    await page.getByRole('button', { name: 'Edit the content' }).click();
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Content');
    assert.deepEqual((await directions(page, '[data-large-content-field] .cm-line')).slice(0, 3), ['rtl', 'ltr', 'rtl']);
    // The caret's offset in the first line, as the field's selection has it.
    const caret = () => page.evaluate(() => {
      const selection = getSelection();
      const line = document.querySelector('[data-large-content-field] .cm-line');
      const before = document.createRange();
      before.setStart(line, 0);
      before.setEnd(selection.focusNode, selection.focusOffset);
      return before.toString().length;
    });
    // Each key moves the caret one letter the way it points: in a right-to-left line the next
    // letter is to the left, and to the right of the line's start there is nothing.
    const seen = [];
    for (const key of ['Control+Home', 'ArrowRight', 'ArrowLeft', 'ArrowLeft', 'End', 'ArrowRight', 'ArrowRight']) {
      await page.keyboard.press(key);
      seen.push(await caret());
    }
    assert.deepEqual(seen, [0, 0, 1, 2, 24, 23, 22]);
    await context.close();
  });

  test('the version history shows a version\'s title and text in their direction', async () => {
    const { page, context } = await openMain(holder.browser, {
      prompts: 1,
      make,
      state: { versions: [{ id: 7, prompt_id: 'p0', version_number: 1, title: AR, content: `${AR_CONTENT}\nEnglish line`, category: 'فئة', tags: ['وسم'], created_at: '2026-01-01T00:00:00Z' }] },
    });
    await page.locator('[data-prompt-id=p0]').getByTitle('Edit prompt').click();
    await page.getByRole('button', { name: 'History' }).click();
    await page.locator('[data-version-preview]').waitFor();
    assert.deepEqual(await directions(page, '[data-version] .truncate'), ['rtl']);
    assert.deepEqual(await directions(page, '[role=dialog][aria-label="Version History"] h3'), ['rtl']);
    assert.deepEqual([await sideOf(page, '[data-version-preview]', 0), await sideOf(page, '[data-version-preview]', 1)], ['right', 'left']);
    await context.close();
  });

  test('the palette\'s rows', async () => {
    const seed = `window.__seed = (${make.replace(/\n/g, ' ')});`;
    const { page, context } = await holder.browser.open('palette.html', {
      bridge: `(cmd) => cmd === 'list_prompts' ? [0, 1, 2].map((i) => ({ id: 'p' + i, favorite: false, usage_count: 0, category: null,
        created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-01T00:00:00Z', ...window.__seed(i) })) : null`,
      label: 'palette',
      viewport: { width: 600, height: 450 },
      before: (c) => c.addInitScript(seed),
    });
    await page.locator('.prompt-item[data-index="2"]').waitFor();
    assert.deepEqual(await directions(page, '.prompt-item .prompt-title'), ['rtl', 'ltr', 'ltr']);
    assert.deepEqual(await directions(page, '.prompt-item .prompt-content'), ['rtl', 'rtl', 'ltr']);
    assert.deepEqual(await directions(page, '.prompt-item .tag'), ['rtl', 'ltr', 'ltr']);
    assert.equal(await sideOf(page, '.prompt-item[data-index="0"] .prompt-title', 0), 'right');
    await page.locator('.search-input').fill('مرحبا');
    assert.deepEqual(await directions(page, '.search-input'), ['rtl']);
    await context.close();
  });
});
