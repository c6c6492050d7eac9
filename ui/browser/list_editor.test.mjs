// The main window's list and editor in chromium with a scripted bridge: filters, progressive
// paging, cards, the toolbar, the tag field and the save flow.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { calls, toast, useMainPage } from './main_page.mjs';

const openMain = useMainPage();
const save = (page) => page.locator('[data-editor-save]');
const cards = (page) => page.locator('[data-prompt-id]').count();
// Waits until the list has redrawn with `n` cards.
const cardsShown = (page, n) => page.waitForFunction((n) => document.querySelectorAll('[data-prompt-id]').length === n, n);

describe('list', () => {
  test('10,000 prompts: 50 cards, then 25 more as the end comes into view; a filter goes back to 50', async () => {
    const { page, context } = await openMain({ prompts: 10000 });
    // Counted in the page the moment the cards (or the filtered summary) first show, before any
    // step of the sentinel could add more.
    const firstCount = (summary) => page.waitForFunction((text) => {
      const n = document.querySelectorAll('[data-prompt-id]').length;
      return n > 0 && (!text || document.querySelector('[data-filter-summary]')?.textContent.includes(text)) && n;
    }, summary, { polling: 'raf' }).then((handle) => handle.jsonValue());
    assert.equal(await firstCount(), 50);
    await page.getByText('Прокрутите вниз для загрузки еще').scrollIntoViewIfNeeded();
    await page.waitForFunction(() => document.querySelectorAll('[data-prompt-id]').length >= 75);
    await page.locator('[data-list-area]').evaluate((area) => area.scrollTo(0, 0));
    await page.getByPlaceholder('Search prompts...').fill('prompt 99');
    assert.equal(await firstCount('Found 111 of 10000 prompts'), 50);
    await page.getByText('Matching "prompt 99"').waitFor();
    await context.close();
  });

  test('search, category and tag filters, chips, favourites and the summary', async () => {
    const make = `(i) => [{ title: 'CODE review', tags: ['x'], category: 'Writing' }, { title: 'b', content: 'no code', category: 'writing', tags: ['x'] },
      { title: 'c', tags: ['Decode'], category: 'Writing', favorite: true }, { title: 'd', category: 'code' }][i]`;
    const { page, context } = await openMain({ prompts: 4, make });
    await page.locator('[data-prompt-id]').first().waitFor();
    const titles = () => page.locator('[data-prompt-id] h3').allInnerTexts();
    await page.getByPlaceholder('Search prompts...').fill('code');
    await page.getByText('Found 3 of 4 prompts').waitFor();
    assert.deepEqual(await titles(), ['CODE review', 'b', 'c']);
    await page.getByRole('button', { name: 'Clear search' }).click();
    await cardsShown(page, 4);
    assert.equal(await page.getByPlaceholder('Search prompts...').inputValue(), '');
    await page.getByRole('button', { name: 'Filters' }).click();
    await page.getByLabel('Category').selectOption('Writing');
    assert.deepEqual(await page.getByLabel('Tag').locator('option').allInnerTexts(), ['All Tags', 'x', 'Decode']);
    await page.locator('[data-prompt-id="p0"]').getByTitle('Filter by tag: x').click();
    await page.getByText('Found 1 of 4 prompts').waitFor();
    assert.equal(await page.locator('[data-filter-count]').innerText(), '2');
    await page.getByText('• Category: Writing • Tag: x').waitFor();
    await page.getByRole('button', { name: 'Clear all filters' }).click();
    await page.getByTitle('Show only favorites').click();
    await cardsShown(page, 1);
    assert.deepEqual(await titles(), ['c']);
    await page.getByTitle('Show all prompts').click();
    await page.getByPlaceholder('Search prompts...').fill('zzz');
    await page.getByText('No matching prompts').waitFor();
    await page.getByRole('button', { name: 'Clear filters' }).click();
    await cardsShown(page, 4);
    assert.equal(await page.getByPlaceholder('Search prompts...').inputValue(), '');
    await context.close();
  });

  test('a card: footer figures, favourite, delete after confirmation', async () => {
    const make = `(i) => ({ title: 'One', content: 'hello world', tags: ['a'], usage_count: 1 })`;
    const { page, context } = await openMain({ prompts: 1, make });
    const card = page.locator('[data-prompt-id="p0"]');
    await card.getByText('Used 1 times').waitFor();
    await card.getByText('11 chars').waitFor();
    assert.equal(await card.getByTitle('Estimated token count').innerText(), '2 tokens');
    await card.getByTitle('Add to favorites').click();
    await card.getByTitle('Remove from favorites').waitFor();
    await card.getByTitle('Delete prompt').click();
    await page.getByText('Are you sure you want to delete this prompt? This action cannot be undone.').waitFor();
    await page.keyboard.press('Escape');
    assert.equal(await page.getByText('Delete Prompt').count(), 0);
    await card.getByTitle('Delete prompt').click();
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await toast(page, 'Prompt deleted successfully');
    assert.equal(await cards(page), 0);
    assert.ok((await calls(page)).includes('delete_prompt'));
    await context.close();
  });
});

describe('editor', () => {
  const lastCreate = (page) => page.evaluate(() => window.__calls.filter((c) => c.cmd === 'create_prompt').map((c) => c.args));

  test('toolbar actions on a selection', async () => {
    const { page, context } = await openMain();
    await page.getByRole('button', { name: 'New Prompt' }).click();
    const content = page.getByLabel('Content');
    const run = async (text, [start, end], tooltip) => {
      await content.fill(text);
      await content.evaluate((el, [s, e]) => el.setSelectionRange(s, e), [start, end]);
      await page.getByTitle(tooltip, { exact: true }).click();
      await page.waitForFunction(() => document.activeElement?.getAttribute('aria-label') === 'Content');
      return content.evaluate((el) => [el.value, el.selectionStart, el.selectionEnd]);
    };
    assert.deepEqual(await run('a word b', [2, 6], 'Bold (wrap with **)'), ['a **word** b', 10, 10]);
    assert.deepEqual(await run('see site', [4, 8], 'Link'), ['see [site](https://)', 11, 19]);
    assert.deepEqual(await run('a\nb', [0, 3], 'Code'), ['```\na\nb\n```', 4, 7]);
    assert.deepEqual(await run('# A\n\n  \nB', [0, 9], 'Heading 2'), ['## A\n\n\n## B', 0, 11]);
    assert.deepEqual(await run('- a\nb', [0, 5], 'Bullet list'), ['- a\n- b', 0, 7]);
    await context.close();
  });

  test('texts, validation, a typed tag saved with Create, one prompt for a double click', async () => {
    const { page, context } = await openMain({ state: { holdCreate: true } });
    await page.getByRole('button', { name: 'Create Your First Prompt' }).click();
    for (const text of ['Create New Prompt', 'Build your perfect prompt', 'Title *', 'Category', 'Tags', 'Content *']) {
      await page.getByText(text, { exact: true }).first().waitFor();
    }
    await page.getByPlaceholder('New category').waitFor();
    await save(page).click();
    await toast(page, 'Validation Error - Title and content are required');
    await page.getByPlaceholder('Enter prompt title').fill('  My title ');
    await page.getByPlaceholder('Enter your prompt content here...').fill('Body');
    await page.getByPlaceholder('New category').fill('  Fresh  ');
    const tags = page.getByPlaceholder('creative, marketing, writing...');
    await tags.fill('one');
    await tags.press('Enter');
    await page.locator('[data-tag-chip=one]').waitFor();
    await page.keyboard.type('two');
    // The first create is still on its way when the second click comes.
    await save(page).dblclick();
    await page.waitForFunction(() => typeof window.__finishCreate === 'function');
    await page.evaluate(() => window.__finishCreate());
    await toast(page, 'Prompt created successfully');
    assert.deepEqual(await lastCreate(page), [{ request: { title: '  My title ', content: 'Body', category: 'Fresh', tags: ['one', 'two'] } }]);
    // The notice is recorded as it is shown; the editor closes in a render of its own.
    await page.getByText('Create New Prompt').waitFor({ state: 'detached' });
    await context.close();
  });

  test('a tag the field commits as it loses the focus is saved by a click that comes before the page redraws', async () => {
    const { page, context } = await openMain();
    await page.getByRole('button', { name: 'New Prompt' }).click();
    await page.getByPlaceholder('Enter prompt title').fill('T');
    await page.getByPlaceholder('Enter your prompt content here...').fill('C');
    const tags = page.getByPlaceholder('creative, marketing, writing...');
    await tags.fill('alpha');
    // The field commits its text a moment after it loses the focus. On a busy machine the save's
    // click can land after that commit but before the page has drawn it: the commit and the click
    // run here in one task, so no redraw comes between them.
    await tags.evaluate((field) => {
      const plain = window.setTimeout;
      window.__held = [];
      window.setTimeout = (run, ms, ...rest) => (window.__held.push(run), plain(() => {}, ms, ...rest));
      field.blur();
      window.setTimeout = plain;
    });
    await page.evaluate(() => {
      for (const run of window.__held) run();
      document.querySelector('[data-editor-save]').click();
    });
    await toast(page, 'Prompt created successfully');
    assert.deepEqual((await lastCreate(page)).map((c) => c.request.tags), [['alpha']]);
    await context.close();
  });

  test('with the tag field full of chips every suggestion shows whole', async () => {
    const tags = [...Array.from({ length: 9 }, (_, i) => `campaign-planning-${i + 1}`), 'sa', 'sb', 'sc', 'sd', 'se'];
    const { page, context } = await openMain({ state: { tags } });
    await page.getByRole('button', { name: 'New Prompt' }).click();
    const field = page.getByPlaceholder('creative, marketing, writing...');
    await field.fill(tags.slice(0, 9).join(',') + ',');
    await page.locator('[data-tag-chip=campaign-planning-9]').waitFor();
    await page.keyboard.type('s');
    const options = page.getByRole('option');
    await options.first().waitFor();
    assert.equal(await options.count(), 5);
    const hidden = await options.evaluateAll((all) => all.filter((option) => {
      const box = option.getBoundingClientRect();
      const top = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
      return !option.contains(top);
    }).map((option) => option.textContent));
    assert.deepEqual(hidden, []);
    await context.close();
  });

  test('Tab commits typed text but leaves an empty tag field', async () => {
    const { page, context } = await openMain();
    await page.getByRole('button', { name: 'New Prompt' }).click();
    const tags = page.getByPlaceholder('creative, marketing, writing...');
    await tags.fill('alpha');
    await tags.press('Tab');
    await page.locator('[data-tag-chip=alpha]').waitFor();
    assert.ok(await page.evaluate(() => document.activeElement?.tagName === 'INPUT'));
    await page.keyboard.press('Tab');
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), null);
    assert.notEqual(await page.evaluate(() => document.activeElement?.placeholder), '');
    await context.close();
  });

  test('edit sends the update with null for no category; Escape closes and empties the form', async () => {
    const make = `(i) => ({ title: 'Old', content: 'Text', category: 'Gone', tags: ['k'] })`;
    const { page, context } = await openMain({ prompts: 1, make, state: { categories: [] } });
    await page.locator('[data-prompt-id="p0"]').getByTitle('Edit prompt').click();
    await page.getByText('Update your prompt').waitFor();
    assert.equal(await page.getByPlaceholder('New category').inputValue(), 'Gone');
    await page.getByPlaceholder('New category').fill('');
    await page.getByPlaceholder('Enter prompt title').fill('New');
    await save(page).click();
    await toast(page, 'Prompt updated successfully');
    const update = await page.evaluate(() => window.__calls.find((c) => c.cmd === 'update_prompt').args);
    assert.deepEqual(update, { id: 'p0', request: { title: 'New', content: 'Text', category: null, tags: ['k'] } });
    await page.locator('[data-prompt-id="p0"]').getByTitle('Edit prompt').click();
    await page.keyboard.press('Escape');
    await page.getByRole('button', { name: 'New Prompt' }).click();
    assert.equal(await page.getByPlaceholder('Enter prompt title').inputValue(), '');
    await context.close();
  });

  test('the content field keeps each CR LF and lone CR as it was, whatever is typed or formatted beside them', async () => {
    const make = `(i) => ({ title: 'Breaks', content: 'one\\r\\ntwo\\rthree\\r\\nfour' })`;
    const { page, context } = await openMain({ prompts: 1, make });
    await page.locator('[data-prompt-id=p0]').getByTitle('Edit prompt').click();
    const field = page.getByPlaceholder('Enter your prompt content here...');
    // The field holds each break as one LF; the caret at the start of "four", after the third.
    await field.focus();
    await field.evaluate((area) => area.setSelectionRange(14, 14));
    await page.keyboard.type('4 ');
    await field.evaluate((area) => area.setSelectionRange(0, 3));
    await page.getByTitle('Bold (wrap with **)').click();
    await page.waitForFunction(() => document.activeElement?.tagName === 'TEXTAREA');
    await page.keyboard.press('End');
    await page.keyboard.press('Enter');
    await save(page).click();
    await toast(page, 'Prompt updated successfully');
    const sent = await page.evaluate(() => window.__calls.filter((c) => c.cmd === 'update_prompt').at(-1).args.request.content);
    assert.equal(JSON.stringify(sent), JSON.stringify('**one**\r\n\ntwo\rthree\r\n4 four'));
    await context.close();
  });
});
