// The palette page in chromium with a scripted bridge: its start, the keyboard and the mouse,
// the filter and paging, reloads on focus and on data changes, a failed read, themes and chips.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startBrowser } from './harness.mjs';

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.stop(); });

// The native side as the palette sees it: state.prompts is the library; state.fail maps a command
// to its error text; with state.holdList each list_prompts answers once window.__answerList() is
// called, state.slowList delays each answer by that many ms.
const NATIVE = `(cmd, args, state) => {
  state.prompts ??= (window.__seed ?? []);
  if (state.fail?.[cmd]) throw state.fail[cmd];
  switch (cmd) {
    case 'list_prompts':
      if (state.holdList) return new Promise((r) => { window.__answerList = () => r(state.prompts); });
      return state.slowList ? new Promise((r) => setTimeout(() => r(state.prompts), state.slowList)) : state.prompts;
    case 'plugin:window|set_resizable': throw 'Command plugin:window|set_resizable not allowed by ACL';
    default: return null;
  }
}`;

const seed = (n, make = (i) => ({ title: `Prompt ${i}`, content: `Body ${i}` })) =>
  `window.__seed = Array.from({ length: ${n} }, (_, i) => Object.assign({ id: 'p' + i, title: '', content: '', category: null,
    tags: [], favorite: false, usage_count: 0, created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-01T00:00:00Z' }, (${make})(i)));`;

async function openPalette({ prompts = 3, make, state = {}, storage, clock = false } = {}) {
  const opened = await browser.open('palette.html', {
    bridge: NATIVE,
    label: 'palette',
    storage,
    viewport: { width: 600, height: 450 },
    before: async (context) => {
      if (clock) await context.clock.install();
      await context.addInitScript(`${seed(prompts, make)} Object.defineProperty(window, '__initialState', { value: ${JSON.stringify(state)} });`);
    },
  });
  if (prompts > 0) await opened.page.waitForSelector('.prompt-item');
  await opened.page.waitForFunction(() => document.activeElement?.classList.contains('search-input'));
  // A paused clock moves only when the test says so.
  if (clock) await opened.page.clock.pauseAt(await opened.page.evaluate(() => Date.now()) + 1000);
  return opened;
}

const calls = (page, name) => page.evaluate((n) => window.__calls.filter((c) => !n || c.cmd === n).map((c) => ({ cmd: c.cmd, args: c.args })), name);
const listCalls = async (page) => (await calls(page, 'list_prompts')).length;
const selectedTitle = (page) => page.locator('.prompt-item.selected .prompt-title').textContent();
const rows = (page) => page.locator('.prompt-item').count();
const focused = (page) => page.evaluate(() => document.activeElement?.className);
const waitForCalls = (page, cmd, n) => page.waitForFunction(([c, k]) => window.__calls.filter((x) => x.cmd === c).length >= k, [cmd, n]);
// Console lines reach the test a little after the page wrote them: waits for `count` of them, for
// 30 s at most (the assertion on what came then names what is missing).
async function errorsOf(errors, count) {
  for (let i = 0; i < 600 && errors.length < count; i++) await new Promise((r) => setTimeout(r, 50));
  return errors;
}
const push = (page, event, payload = null) => page.evaluate(([e, p]) => window.__pushEvent(e, p), [event, payload]);

describe('start', () => {
  test('lists the prompts with the first selected and the field focused; listens; asks for its window size once', async () => {
    const { page, context, errors } = await openPalette();
    await page.waitForFunction(() => document.activeElement?.classList.contains('search-input'));
    assert.equal(await rows(page), 3);
    assert.equal(await selectedTitle(page), 'Prompt 0');
    const sent = await calls(page);
    assert.deepEqual(sent.filter((c) => c.cmd === 'plugin:event|listen').map((c) => c.args.event).sort(),
      ['prompts-data-changed', 'shell://window-focus', 'theme-changed']);
    // The refused set_resizable stops the window calls: set_min_size is not sent.
    assert.deepEqual(sent.filter((c) => c.cmd.startsWith('plugin:window')).map((c) => c.cmd), ['plugin:window|set_resizable']);
    assert.deepEqual(await page.evaluate(() => ({
      title: document.title,
      lang: document.documentElement.lang,
      placeholder: document.querySelector('.search-input').placeholder,
      completion: document.querySelector('.search-input').autocomplete,
      favourites: document.querySelector('.favorites-button').title,
      close: [document.querySelector('.close-button').title, document.querySelector('.close-button').textContent],
      footer: document.querySelector('.footer span').textContent,
      manage: document.querySelector('.manage-button').textContent,
      drag: document.querySelector('.drag-bar').hasAttribute('data-qv-drag-region'),
      panel: document.querySelector('.palette-container').className,
    })), {
      title: 'Quick Prompt Palette',
      lang: 'en',
      placeholder: 'Search prompts...',
      completion: 'off',
      favourites: 'Show only favorites',
      close: ['Close palette', '✕'],
      footer: '↑↓ Navigate • Enter Select • Ctrl+F Favorites • Esc Close',
      manage: 'Manage Prompts',
      drag: true,
      panel: 'palette-container theme-default',
    });
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('an empty library says so; a first load that is slow shows "Loading prompts..."', async () => {
    const { page, context } = await openPalette({ prompts: 0, state: { holdList: true } });
    await page.locator('.loading', { hasText: 'Loading prompts...' }).waitFor();
    await page.evaluate(() => window.__answerList());
    await page.locator('.no-results', { hasText: 'No prompts available' }).waitFor();
    await context.close();
  });

  test('outside the shell the preview list shows and a pick only logs its failure', async () => {
    const preview = [{ id: 'w1', title: 'From storage', content: 'kept in the browser', category: null, tags: [],
      favorite: false, usage_count: 0, created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-01T00:00:00Z' }];
    const { page, context, errors } = await browser.open('palette.html', { storage: { qv_web_prompts: JSON.stringify(preview) } });
    await page.locator('.prompt-item .prompt-title', { hasText: 'From storage' }).waitFor();
    await page.waitForFunction(() => document.activeElement?.classList.contains('search-input'));
    await page.keyboard.press('Enter');
    assert.equal((await errorsOf(errors, 1)).length, 1);
    assert.match(errors[0], /^Failed to insert prompt:/);
    await context.close();
  });
});

describe('keyboard', () => {
  test('arrows stop at both ends; Enter inserts the whole content of the selected prompt; Escape hides', async () => {
    const long = 'L'.repeat(150);
    const { page, context } = await openPalette({ make: (i) => ({ title: `Prompt ${i}`, content: i === 1 ? 'L'.repeat(150) : `Body ${i}` }) });
    await page.keyboard.press('ArrowUp');
    assert.equal(await selectedTitle(page), 'Prompt 0');
    for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowDown');
    assert.equal(await selectedTitle(page), 'Prompt 2');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');
    await waitForCalls(page, 'hide_palette', 1);
    assert.deepEqual((await calls(page)).filter((c) => ['insert_and_hide', 'hide_palette'].includes(c.cmd)), [
      { cmd: 'insert_and_hide', args: { id: 'p1', text: long } },
      { cmd: 'hide_palette', args: {} },
    ]);
    assert.equal(await page.locator('.prompt-item.selected .prompt-content').textContent(), `${'L'.repeat(100)}...`);
    await context.close();
  });

  test('a second Enter or click after a pick sends nothing until the palette is shown again', async () => {
    const { page, context } = await openPalette();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await page.locator('.prompt-item').nth(1).click();
    await push(page, 'shell://window-focus');
    await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === 'list_prompts').length === 2);
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    await waitForCalls(page, 'insert_and_hide', 2);
    // A pick is sent while its key is handled: once the keys are handled and drawn, all are in.
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.deepEqual(await calls(page, 'insert_and_hide'), [
      { cmd: 'insert_and_hide', args: { id: 'p0', text: 'Body 0' } },
      { cmd: 'insert_and_hide', args: { id: 'p0', text: 'Body 0' } },
    ]);
    await context.close();
  });

  test('Ctrl+F toggles favourites and selects the first row; "f" alone types; Enter with no rows does nothing', async () => {
    const { page, context } = await openPalette({ prompts: 4, make: (i) => ({ title: `Prompt ${i}`, favorite: i % 2 === 1 }) });
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Control+f');
    assert.deepEqual(await page.locator('.prompt-item .prompt-title').allTextContents(), ['Prompt 1', 'Prompt 3']);
    assert.equal(await selectedTitle(page), 'Prompt 1');
    assert.equal(await page.locator('.favorites-button').getAttribute('title'), 'Show all prompts');
    assert.match(await page.locator('.favorites-button').getAttribute('class'), /active/);
    await page.keyboard.press('f');
    assert.equal(await page.inputValue('.search-input'), 'f');
    await page.locator('.no-results', { hasText: 'No prompts found' }).waitFor();
    await page.keyboard.press('Enter');
    await page.keyboard.press('Control+F');
    assert.equal(await page.locator('.favorites-button').getAttribute('title'), 'Show only favorites');
    assert.equal((await calls(page, 'insert_and_hide')).length, 0);
    await context.close();
  });

  test('a search of blanks with favourites only and none marked says "No prompts found"', async () => {
    const { page, context } = await openPalette();
    await page.keyboard.type('  ');
    assert.equal(await rows(page), 3);
    await page.keyboard.press('Control+f');
    await page.locator('.no-results', { hasText: 'No prompts found' }).waitFor();
    await context.close();
  });

  test('typing that changes the number of matches selects the first row; typing that keeps it keeps the row', async () => {
    const titles = ['alpha one', 'alpha two', 'beta', 'alphabet'];
    const { page, context } = await openPalette({ prompts: 4, make: (i) => ({ title: ['alpha one', 'alpha two', 'beta', 'alphabet'][i] }) });
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert.equal(await selectedTitle(page), titles[2]);
    await page.keyboard.type('al');
    assert.equal(await selectedTitle(page), 'alpha one');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.type('p'); // "alp": still three matches
    assert.equal(await selectedTitle(page), 'alpha two');
    await context.close();
  });

  test('50 rows and a sentinel of 51; ArrowDown onto row 50 releases the rest 100 ms later, the selection stays', async () => {
    const { page, context } = await openPalette({ prompts: 120, clock: true });
    assert.equal(await rows(page), 50);
    assert.equal(await page.locator('.loading-more').count(), 1);
    for (let i = 0; i < 49; i++) await page.keyboard.press('ArrowDown');
    assert.equal(await selectedTitle(page), 'Prompt 49');
    await page.clock.runFor(99);
    assert.equal(await rows(page), 50);
    await page.clock.runFor(2);
    await page.waitForFunction(() => document.querySelectorAll('.prompt-item').length === 100);
    assert.equal(await selectedTitle(page), 'Prompt 49');
    // Narrowing returns to the first page and the first row.
    await page.keyboard.type('Prompt 1');
    assert.equal(await rows(page), 31); // "Prompt 1", "Prompt 10".."Prompt 19", "Prompt 100".."Prompt 119"
    assert.equal(await page.locator('.loading-more').count(), 0);
    assert.equal(await selectedTitle(page), 'Prompt 1');
    await context.close();
  });

  test('arrow presses under 120 ms apart scroll instantly; at 120 ms, or after a key-up, smoothly', async () => {
    const { page, context } = await openPalette({ prompts: 30, clock: true });
    const behaviour = () => page.evaluate(() => document.querySelector('.results-container').style.scrollBehavior);
    const step = async (ms, release = false) => {
      await page.clock.runFor(ms);
      await page.keyboard.down('ArrowDown');
      const seen = await behaviour();
      if (release) await page.keyboard.up('ArrowDown');
      return seen;
    };
    assert.deepEqual([await step(1000), await step(119), await step(120), await step(119, true)], ['', 'auto', '', 'auto']);
    assert.equal(await behaviour(), '');
    assert.equal(await step(119), 'auto'); // within 120 ms of the last press, even after the key-up
    await context.close();
  });
});

describe('mouse', () => {
  test('a click on a row inserts it; the close button hides on mouse-down; Manage Prompts opens the main window first', async () => {
    const { page, context } = await openPalette();
    await page.locator('.prompt-item').nth(2).click();
    assert.equal(await selectedTitle(page), 'Prompt 2');
    await page.hover('.close-button');
    await page.mouse.down();
    await waitForCalls(page, 'hide_palette', 1);
    await page.mouse.up();
    await page.click('.manage-button');
    await waitForCalls(page, 'hide_palette', 2);
    assert.deepEqual((await calls(page)).filter((c) => !c.cmd.startsWith('plugin:') && c.cmd !== 'list_prompts'), [
      { cmd: 'insert_and_hide', args: { id: 'p2', text: 'Body 2' } },
      { cmd: 'hide_palette', args: {} },
      { cmd: 'show_main_window', args: {} },
      { cmd: 'hide_palette', args: {} },
    ]);
    // Any click puts the focus back into the field.
    await page.click('.footer span');
    await page.waitForFunction(() => document.activeElement?.classList.contains('search-input'));
    await context.close();
  });

  test('failures are only written to the console and change nothing', async () => {
    const fail = { show_main_window: 'Main window not found', insert_and_hide: 'Failed to insert text: x', hide_palette: 'Failed to hide palette: y' };
    const { page, context, errors } = await openPalette({ state: { fail } });
    await page.click('.manage-button');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Escape');
    assert.deepEqual(await errorsOf(errors, 3), ['Failed to open main window: Main window not found', 'Failed to insert prompt: Failed to insert text: x',
      'Failed to hide palette: Failed to hide palette: y']);
    assert.equal((await calls(page, 'hide_palette')).length, 1); // not after the failed show_main_window
    assert.equal(await rows(page), 3);
    await context.close();
  });
});

describe('reloads', () => {
  test('a focus gain clears the search and favourites, selects the first row, scrolls up and reloads', async () => {
    const { page, context } = await openPalette({ prompts: 40, make: (i) => ({ title: `Prompt ${i}`, favorite: true }) });
    await page.keyboard.type('Prompt');
    for (let i = 0; i < 20; i++) await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Control+f');
    await page.evaluate(() => { document.querySelector('.results-container').scrollTop = 400; document.body.focus(); });
    await page.evaluate(() => window.__bridgeState.prompts.unshift({ ...window.__bridgeState.prompts[0], id: 'new', title: 'Brand new' }));
    await push(page, 'shell://window-focus');
    await page.locator('.prompt-item.selected .prompt-title', { hasText: 'Brand new' }).waitFor();
    assert.equal(await page.inputValue('.search-input'), '');
    assert.equal(await page.locator('.favorites-button').getAttribute('title'), 'Show only favorites');
    assert.equal(await page.evaluate(() => document.querySelector('.results-container').scrollTop), 0);
    assert.equal(await listCalls(page), 2);
    await page.waitForFunction(() => document.activeElement?.classList.contains('search-input'));
    await context.close();
  });

  test('prompts-data-changed reloads and keeps the search; requests during a load are dropped', async () => {
    const { page, context } = await openPalette({ prompts: 3, state: { slowList: 1000 } });
    await page.keyboard.type('Prompt 2');
    await page.evaluate(() => window.__bridgeState.prompts.push({ ...window.__bridgeState.prompts[0], id: 'x', title: 'Prompt 22' }));
    // Two deliveries of one change (one per window) give one load.
    await page.evaluate(() => { window.__pushEvent('prompts-data-changed'); window.__pushEvent('prompts-data-changed'); });
    await page.locator('.prompt-item .prompt-title', { hasText: 'Prompt 22' }).waitFor();
    assert.equal(await page.inputValue('.search-input'), 'Prompt 2');
    assert.equal(await listCalls(page), 2);
    await context.close();
  });

  test('a failed reload keeps the list and logs the error', async () => {
    const { page, context, errors } = await openPalette();
    await page.evaluate(() => { window.__bridgeState.fail = { list_prompts: 'Database error: disk I/O error' }; });
    await push(page, 'prompts-data-changed');
    assert.deepEqual(await errorsOf(errors, 1), ['❌ Failed to load prompts: Database error: disk I/O error']);
    assert.equal(await rows(page), 3);
    await context.close();
  });
});

describe('themes and chips', () => {
  const colours = (page) => page.evaluate(() => {
    const style = getComputedStyle(document.querySelector('.palette-container'));
    const read = (name) => style.getPropertyValue(`--${name}`).trim();
    return [read('bg'), read('primary'), read('accent1'), getComputedStyle(document.querySelector('.prompt-item.selected')).backgroundColor];
  });

  for (const [theme, expected] of [
    ['default', ['#ffffff', '#3b82f6', '#3b82f6', 'rgb(37, 99, 235)']],
    ['emerald', ['#ffffff', '#10b981', '#10b981', 'rgb(4, 120, 87)']],
    ['rose', ['#ffffff', '#ec4899', '#ef4444', 'rgb(190, 24, 93)']],
    ['slate', ['#ffffff', '#64748b', '#64748b', 'rgb(71, 85, 105)']],
    ['dark', ['#0b0f14', '#3b82f6', '#3b82f6', 'rgb(37, 99, 235)']],
    ['unknown', ['#ffffff', '#3b82f6', '#3b82f6', 'rgb(37, 99, 235)']],
  ]) {
    test(`stored theme ${theme}`, async () => {
      const { page, context } = await openPalette({ storage: { qv_theme: theme } });
      assert.equal(await page.getAttribute('.palette-container', 'class'), `palette-container theme-${theme}`);
      assert.deepEqual(await colours(page), expected);
      await context.close();
    });
  }

  test('theme-changed switches at once and is stored; an empty payload changes nothing', async () => {
    const { page, context } = await openPalette();
    await push(page, 'theme-changed', 'purple');
    await page.waitForSelector('.palette-container.theme-purple');
    await push(page, 'theme-changed', '');
    await push(page, 'theme-changed', null);
    assert.equal(await page.getAttribute('.palette-container', 'class'), 'palette-container theme-purple');
    assert.equal(await page.evaluate(() => localStorage.getItem('qv_theme')), 'purple');
    await context.close();
  });

  test('chips take their stored colour with a readable text; others keep the sheet\'s look', async () => {
    const { page, context } = await openPalette({
      prompts: 2,
      make: (i) => ({ title: `Prompt ${i}`, tags: ['white', 'black', 'plain', 'unknown'] }),
      storage: { qv_tag_colors: JSON.stringify({ white: '#ffffff', black: '#000000', unknown: 'c13' }) },
    });
    const chips = (row) => page.locator('.prompt-item').nth(row).locator('.tag').evaluateAll((all) =>
      all.map((c) => [c.textContent, getComputedStyle(c).backgroundColor, getComputedStyle(c).color]));
    assert.deepEqual(await chips(1), [
      ['white', 'rgb(255, 255, 255)', 'rgb(0, 0, 0)'],
      ['black', 'rgb(0, 0, 0)', 'rgb(255, 255, 255)'],
      ['plain', 'rgba(0, 0, 0, 0.1)', 'rgb(102, 102, 102)'],
      ['unknown', 'rgba(0, 0, 0, 0.1)', 'rgb(102, 102, 102)'],
    ]);
    // In the selected row uncoloured chips are white on a darker face, coloured ones keep their colour.
    assert.deepEqual((await chips(0)).map((c) => c.slice(1)), [
      ['rgb(255, 255, 255)', 'rgb(0, 0, 0)'],
      ['rgb(0, 0, 0)', 'rgb(255, 255, 255)'],
      ['rgba(0, 0, 0, 0.22)', 'rgb(255, 255, 255)'],
      ['rgba(0, 0, 0, 0.22)', 'rgb(255, 255, 255)'],
    ]);
    await context.close();
  });

  test('a row of 10 MB of text and 10,000 tags shows 100 characters and eight chips with how many more; a search answers', async () => {
    const { page, context } = await openPalette({
      prompts: 2,
      make: (i) => (i === 0 ? { title: 'Big', content: 'Long text.\n'.repeat(1024 * 1024), tags: Array.from({ length: 10000 }, (_, k) => `tag${k}`) }
        : { title: 'Small', content: 'Body' }),
    });
    const row = page.locator('.prompt-item').first();
    assert.equal((await row.locator('.prompt-content').textContent()).length, 103);
    assert.deepEqual(await row.locator('.tag').allInnerTexts(), [...Array.from({ length: 8 }, (_, k) => `tag${k}`), '+9992 more']);
    await page.locator('.search-input').fill('tag9999');
    await page.waitForFunction(() => document.querySelectorAll('.prompt-item').length === 1);
    await context.close();
  });
});
