// The main window in chromium with a scripted bridge: its start-up order, the 5000 ms fallback,
// the update notice, the list's filters and progressive paging, the editor and its mends.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startBrowser } from './harness.mjs';

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.stop(); });

// The native side as the pages see it: prompts in state.prompts, overridable per test through
// state.fail (command -> error text) and state.hold (commands that never answer).
const NATIVE = `(cmd, args, state) => {
  state.prompts ??= (window.__seed ?? []);
  if (state.hold?.includes(cmd)) return new Promise(() => {});
  if (state.fail?.[cmd]) throw state.fail[cmd];
  const prompt = (id, r) => ({ id, title: r.title, content: r.content, category: r.category ?? null, tags: r.tags ?? [],
    favorite: false, usage_count: 0, created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-01T00:00:00Z' });
  switch (cmd) {
    case 'list_prompts': return state.prompts;
    case 'get_all_tags': return [...new Set(state.prompts.flatMap((p) => p.tags))].sort();
    case 'get_all_categories': return state.categories ?? [...new Set(state.prompts.map((p) => p.category).filter(Boolean))].sort();
    case 'get_current_hotkey': return { ctrl: true, shift: true, alt: false, vk: 32 };
    case 'plugin:app|version': return '0.5.0';
    case 'check_for_updates': return state.offer ?? null;
    case 'create_prompt': {
      const p = prompt('n' + state.prompts.length, args.request);
      state.prompts = [p, ...state.prompts];
      return state.slowCreate ? new Promise((r) => setTimeout(() => r(p), 300)) : p;
    }
    case 'update_prompt': {
      const i = state.prompts.findIndex((p) => p.id === args.id);
      state.prompts[i] = { ...prompt(args.id, args.request), favorite: state.prompts[i].favorite };
      return state.prompts[i];
    }
    case 'toggle_favorite': {
      const p = state.prompts.find((x) => x.id === args.id);
      p.favorite = !p.favorite;
      return p.favorite;
    }
    case 'delete_prompt': state.prompts = state.prompts.filter((p) => p.id !== args.id); return null;
    default: return null;
  }
}`;

const seed = (n, make = (i) => ({ title: `Prompt ${i}`, content: `Body ${i}`, category: i % 2 ? 'Writing' : 'Code', tags: [`t${i % 3}`] })) =>
  `window.__seed = Array.from({ length: ${n} }, (_, i) => Object.assign({ id: 'p' + i, title: '', content: '', category: null, tags: [],
    favorite: false, usage_count: i, created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-02T00:00:00Z' }, (${make})(i)));`;

async function openMain({ prompts = 0, state = {}, make, clock = false, colorScheme } = {}) {
  const opened = await browser.open('index.html', {
    bridge: NATIVE,
    colorScheme,
    before: async (context) => {
      if (clock) {
        await context.clock.install({ time: CLOCK_START });
        // Paused: no page timer fires before the test moves the clock, however slow the machine.
        await context.clock.pauseAt(CLOCK_START + 1000);
      }
      await context.addInitScript(`${seed(prompts, make)} Object.defineProperty(window, '__initialState', { value: ${JSON.stringify(state)} });`);
    },
  });
  return opened;
}

const CLOCK_START = Date.parse('2026-03-01T10:00:00Z');
const calls = (page) => page.evaluate(() => window.__calls.map((c) => c.cmd));
const toasts = (page) => page.locator('[data-toast-title]').evaluateAll((all) => all.map((t) => t.dataset.toastTitle));
const toast = (page, title) => page.locator(`[data-toast-title="${title}"]`).waitFor();
const save = (page) => page.locator('[data-editor-save]');
const cards = (page) => page.locator('[data-prompt-id]').count();

describe('start-up', () => {
  test('calls in order, then listens; the version badge and the welcome toast show', async () => {
    const { page, context, errors } = await openMain({ prompts: 3 });
    await toast(page, 'Welcome to Quorvinel');
    const order = (await calls(page)).filter((c) => c !== 'plugin:app|version');
    assert.deepEqual(order, ['init_app', 'list_prompts', 'get_all_tags', 'get_all_categories', 'get_current_hotkey',
      'register_hotkey', 'plugin:event|listen', 'plugin:event|listen']);
    assert.equal(await page.locator('[data-app-version]').innerText(), 'v0.5.0');
    assert.equal(await cards(page), 3);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a refused hotkey still leaves the page listening for changes', async () => {
    const { page, context } = await openMain({ prompts: 1, state: { fail: { register_hotkey: 'Failed to register hotkey: taken' } } });
    await toast(page, 'Initialization Error - App will continue to work');
    await page.evaluate(() => { window.__bridgeState.prompts = [...window.__bridgeState.prompts, { ...window.__bridgeState.prompts[0], id: 'other', title: 'Arrived' }]; window.__pushEvent('prompts-data-changed'); });
    await page.getByText('Arrived').waitFor();
    await page.evaluate(() => window.__pushEvent('hotkey-triggered'));
    await toast(page, 'Hotkey Activated');
    await context.close();
  });

  test('a failed init_app loads nothing and listens to nothing', async () => {
    const { page, context } = await openMain({ prompts: 2, state: { fail: { init_app: 'Database error: locked' } } });
    await toast(page, 'Initialization Error - App will continue to work');
    assert.deepEqual((await calls(page)).filter((c) => c !== 'plugin:app|version'), ['init_app']);
    await page.getByText('No prompts yet').waitFor();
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

  test('a failed list shows the error bar with its retry; the dark variant follows the system', async () => {
    const { page, context } = await openMain({ state: { fail: { list_prompts: 'Row error: bad' } }, colorScheme: 'dark' });
    const bar = page.getByRole('alert');
    await bar.getByText('Failed to load prompts').waitFor();
    assert.ok((await toasts(page)).some((t) => t.includes('Error: Failed to load prompts')));
    assert.equal(await bar.locator('div').first().evaluate((e) => getComputedStyle(e).color), 'rgb(252, 165, 165)');
    await page.evaluate(() => { delete window.__bridgeState.fail; });
    await bar.getByRole('button', { name: 'Retry' }).click();
    await page.getByText('No prompts yet').waitFor();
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

describe('list', () => {
  test('10,000 prompts: 50 cards, then 25 more as the end comes into view; a filter goes back to 50', async () => {
    const { page, context } = await openMain({ prompts: 10000 });
    await page.locator('[data-prompt-id]').first().waitFor();
    assert.equal(await cards(page), 50);
    await page.getByText('Прокрутите вниз для загрузки еще').scrollIntoViewIfNeeded();
    await page.waitForFunction(() => document.querySelectorAll('[data-prompt-id]').length >= 75);
    await page.getByPlaceholder('Search prompts...').fill('prompt 99');
    await page.getByText('Found 111 of 10000 prompts').waitFor();
    assert.equal(await cards(page), 50);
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
    await page.getByPlaceholder('Search prompts...').fill('');
    await page.getByRole('button', { name: 'Filters' }).click();
    await page.getByLabel('Category').selectOption('Writing');
    assert.deepEqual(await page.getByLabel('Tag').locator('option').allInnerTexts(), ['All Tags', 'x', 'Decode']);
    await page.locator('[data-prompt-id="p0"]').getByTitle('Filter by tag: x').click();
    await page.getByText('Found 1 of 4 prompts').waitFor();
    assert.equal(await page.locator('[data-filter-count]').innerText(), '2');
    await page.getByText('• Category: Writing • Tag: x').waitFor();
    await page.getByRole('button', { name: 'Clear all filters' }).click();
    await page.getByTitle('Show only favorites').click();
    assert.deepEqual(await titles(), ['c']);
    await page.getByTitle('Show all prompts').click();
    await page.getByPlaceholder('Search prompts...').fill('zzz');
    await page.getByText('No matching prompts').waitFor();
    await page.getByRole('button', { name: 'Clear filters' }).click();
    assert.equal(await cards(page), 4);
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
    const { page, context } = await openMain({ state: { slowCreate: true } });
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
    await save(page).dblclick();
    await toast(page, 'Prompt created successfully');
    assert.deepEqual(await lastCreate(page), [{ request: { title: '  My title ', content: 'Body', category: 'Fresh', tags: ['one', 'two'] } }]);
    assert.equal(await page.getByText('Create New Prompt').count(), 0);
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
});

describe('browser preview', () => {
  test('works on browser storage alone', async () => {
    const { page, context, errors } = await browser.open('index.html');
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
