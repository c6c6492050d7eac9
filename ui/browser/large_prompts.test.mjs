// Large prompts in the main window, in chromium with a scripted bridge: a card, the editor and the
// version history draw a bounded part of a prompt of 10 MB or of 10,000 tags, the page answers a
// search, a save sends what the prompt holds unchanged, and a long text edited in the editor is
// sent with the edits and nothing else changed.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { toast, useMainPage } from './main_page.mjs';

const openMain = useMainPage();
const BIG = 10 * 1024 * 1024;

// p0: 10 MB of text; p1: 10,000 tags; p2: a text just too long for a field, with every kind of line
// break, a tab and a character outside the BMP, and 60 tags.
const make = `(i) => {
  const line = 'A paragraph of a long pasted document.\\n';
  return [
    { title: 'Big', content: line.repeat(Math.ceil(${BIG} / line.length)).slice(0, ${BIG}) },
    { title: 'Tagged', content: 'Few words', tags: Array.from({ length: 10000 }, (_, k) => 'tag' + k) },
    { title: 'Longish', content: 'y\\r\\nz\\r\\u2028\\t\\u{1F600} '.repeat(25000), tags: Array.from({ length: 60 }, (_, k) => 'm' + k) },
  ][i];
}`;

const card = (page, id) => page.locator(`[data-prompt-id="${id}"]`);
async function openLibrary() {
  const opened = await openMain({ prompts: 3, make });
  await card(opened.page, 'p2').waitFor();
  // The bridge changes the seeded list in place; what the prompts held is kept apart.
  await opened.page.evaluate(() => { window.__held = window.__seed.map((p) => ({ ...p })); });
  return opened;
}
async function edit(page, id) {
  await card(page, id).getByTitle('Edit prompt').click();
  await page.getByText('Edit Prompt', { exact: true }).waitFor();
}
// Whether the last update_prompt sent what p`index` held when the page started, with the title changed.
const sentUnchanged = (page, index, title) => page.evaluate(([i, t]) => {
  const sent = window.__calls.filter((c) => c.cmd === 'update_prompt').at(-1)?.args.request;
  const held = window.__held[i];
  return sent?.title === t && sent.content === held.content && JSON.stringify(sent.tags) === JSON.stringify(held.tags);
}, [index, title]);

describe('large prompts', () => {
  test('cards draw an excerpt, eight chips and how many more, an estimate for a long text; a search answers', async () => {
    const { page, context, errors } = await openLibrary();
    const excerpt = await card(page, 'p0').locator('.prompt-content-selectable').textContent();
    assert.ok(excerpt.length <= 1001 && excerpt.startsWith('A paragraph of a long pasted document. A') && excerpt.endsWith('…'), `excerpt of ${excerpt.length}`);
    assert.equal(await card(page, 'p0').getByTitle('Estimated from the length').innerText(), '~2621440 tokens');
    await card(page, 'p0').getByText(`${BIG} chars`).waitFor();
    assert.equal(await card(page, 'p1').getByTitle('Estimated token count').innerText(), '2 tokens');
    assert.equal(await card(page, 'p1').locator('[title^="Filter by tag:"]').count(), 8);
    assert.equal(await card(page, 'p1').getByText('+9992 more').getAttribute('title'), '9992 more tags');
    const search = page.getByPlaceholder('Search prompts...');
    for (const [text, title] of [['tag9999', 'Tagged'], ['pasted document.', 'Big']]) {
      await search.fill(text);
      await page.getByText('Found 1 of 3 prompts').waitFor();
      // Both searches find one prompt: the count alone does not tell that the second has answered.
      await page.locator('[data-prompt-id] h3', { hasText: title }).waitFor();
      assert.deepEqual(await page.locator('[data-prompt-id] h3').allInnerTexts(), [title]);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the editor shows a long text by its start and saves it as it is, until asked to edit it; of many tags the last 50 show', async () => {
    const { page, context } = await openLibrary();
    await edit(page, 'p0');
    const large = page.locator('[data-large-content]');
    await large.getByText(`This content is ${BIG} characters long.`, { exact: false }).waitFor();
    assert.equal(await page.locator('textarea').count(), 0);
    assert.ok((await large.locator('pre').textContent()).length <= 3001);
    await page.getByPlaceholder('Enter prompt title').fill('Big, renamed');
    await page.locator('[data-editor-save]').click();
    await toast(page, 'Prompt updated successfully');
    assert.ok(await sentUnchanged(page, 0, 'Big, renamed'));

    await edit(page, 'p1');
    assert.equal(await page.locator('[data-tag-chip]').count(), 50);
    assert.equal(await page.locator('[data-tag-chip]').first().getAttribute('data-tag-chip'), 'tag9950');
    await page.getByRole('button', { name: 'Show 9950 more' }).waitFor();
    await page.getByPlaceholder('Enter prompt title').fill('Tagged, renamed');
    await page.locator('[data-editor-save]').click();
    await toast(page, 'Prompt updated successfully');
    assert.ok(await sentUnchanged(page, 1, 'Tagged, renamed'));

    await edit(page, 'p2');
    await page.getByRole('button', { name: 'Show 10 more' }).click();
    assert.equal(await page.locator('[data-tag-chip]').count(), 60);
    await context.close();
  });

  test('"Edit the content" lays out only the lines in view, and the save sends the text with the edits, unit for unit', async () => {
    const { page, context } = await openLibrary();
    const focused = () => page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Content');
    // Of 10 MB the field holds in the page no more than a window's worth.
    await edit(page, 'p0');
    await page.getByRole('button', { name: 'Edit the content' }).click();
    await focused();
    const laidOut = await page.getByLabel('Content').evaluate((field) => field.textContent.length);
    assert.ok(laidOut > 0 && laidOut < 100000, `the field lays out ${laidOut} characters`);
    // A letter typed at the start and bold markers after it, from the toolbar.
    await page.keyboard.type('Z');
    await page.getByTitle('Bold (wrap with **)').click();
    await focused();
    await page.keyboard.type('w');
    // Tab leaves the field and Shift+Tab comes back to it, as to any field of the dialog.
    await page.keyboard.press('Shift+Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.title), 'Link');
    await page.keyboard.press('Tab');
    await focused();
    await page.locator('[data-editor-save]').click();
    await toast(page, 'Prompt updated successfully');
    assert.ok(await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'update_prompt').at(-1)?.args.request.content ===
      `Z****w${window.__held[0].content}`), 'the 10 MB text was not sent with the edits alone');

    // Line breaks of every kind stay as they were, whatever is typed beside them. A line break the
    // preview and the field do not break at (a lone CR, U+2028) shows as a mark of its own, not as
    // nothing between the words.
    await edit(page, 'p2');
    const marks = await page.locator('[data-large-content] pre [data-text-mark]').evaluateAll((all) => [...new Set(all.map((m) => m.title))]);
    assert.deepEqual(marks, ['carriage return', 'line separator']);
    await page.getByRole('button', { name: 'Edit the content' }).click();
    await focused();
    assert.deepEqual(await page.locator('[data-large-content-field] .cm-specialChar').evaluateAll((all) => [...new Set(all.map((m) => m.title))]),
      ['carriage return', 'line separator']);
    await page.keyboard.type('A');
    await page.locator('[data-editor-save]').click();
    await toast(page, 'Prompt updated successfully');
    const sent = await page.evaluate(() => {
      const content = window.__calls.filter((c) => c.cmd === 'update_prompt').at(-1)?.args.request.content;
      return { same: content === `A${window.__held[2].content}`, length: content?.length };
    });
    assert.ok(sent.same, `the text of line breaks was sent changed (${sent.length} units)`);
    await context.close();
  });

  test('the version history previews the start of a long version and does not compare it', async () => {
    const { page, context } = await openLibrary();
    await page.evaluate(() => {
      window.__bridgeState.versions = [{ id: 5, prompt_id: 'p0', version_number: 1, title: 'Big', content: `${window.__seed[0].content}x`,
        category: null, tags: window.__seed[1].tags, created_at: '2020-01-01T00:00:00Z' }];
    });
    await edit(page, 'p0');
    await page.getByRole('button', { name: 'History' }).click();
    const preview = page.locator('[data-version-preview]');
    await preview.waitFor();
    assert.equal(await preview.evaluate((box) => box.textContent.length), 200000);
    assert.equal(await page.locator('[data-preview-cut]').innerText(), `The first 200000 of ${BIG + 1} characters.`);
    await page.getByRole('dialog', { name: 'Version History' }).getByText('+9992 more').waitFor();
    await page.getByRole('button', { name: 'Changes' }).click();
    await page.locator('[data-compare-refused]').waitFor();
    assert.equal(await page.locator('[data-diff]').count(), 0);
    await context.close();
  });
});
