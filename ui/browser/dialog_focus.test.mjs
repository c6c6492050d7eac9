// The dialogs and the keyboard in chromium: a dialog takes the focus when it opens, keeps Tab and
// Shift+Tab inside, is marked modal, leaves the page behind it inert and gives the focus back to
// its opener; every control shows its focus in every theme, also the one a dialog opened with the
// mouse puts the focus on; every field of the editor has a name.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { useMainPage } from './main_page.mjs';

const open = useMainPage();
const make = `(i) => ({ title: 'Card ' + i, content: 'Body', category: 'Work', tags: ['t' + i] })`;
const THEMES = ['default', 'emerald', 'purple', 'rose', 'amber', 'slate', 'dark'];

// The dialogs, each with the control that opens it and what should have the focus at first.
const DIALOGS = [
  { name: 'Settings', opener: '[title="Settings"]', first: '[aria-label="Current Hotkey"]' },
  { name: 'Manage Tags', opener: '[title="Manage Tags"]', first: '[placeholder="Tag name"]' },
  { name: 'Manage Categories', opener: '[title="Manage Categories"]', first: '[placeholder="Category name"]' },
  { name: 'Create New Prompt', opener: 'header button:has-text("New Prompt")', first: '[placeholder="Enter prompt title"]' },
  { name: 'Delete Prompt', opener: '[data-prompt-id=p0] [title="Delete prompt"]', first: 'button[data-autofocus]' },
];

// Page-side: where the focus is and whether it shows: an outline or a ring (a shadow of spread 1px
// or more) at half opacity or more, on the control or on the frame around it (its parent). The
// check runs with transitions off, so it reads the focused style, not a step of its fade.
const focusState = (page) => page.evaluate(() => {
  const el = document.activeElement;
  const dialog = el?.closest('[role=dialog]');
  const opaque = (text) => {
    if (/transparent/.test(text)) return false;
    const rgba = /rgba\([^)]*,\s*([\d.]+)\)/.exec(text);
    return !rgba || Number(rgba[1]) >= 0.5;
  };
  const shows = (node) => {
    const style = getComputedStyle(node);
    const outline = style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 1 && opaque(style.outlineColor);
    const ring = style.boxShadow.split(/,(?![^(]*\))/).some((layer) => /0px 0px 0px [1-9]/.test(layer) && opaque(layer));
    return outline || ring;
  };
  return { dialog: dialog?.getAttribute('aria-label') ?? null, shows: shows(el) || shows(el.parentElement), what: el.outerHTML.slice(0, 90) };
});

describe('dialogs and the keyboard', () => {
  test('each dialog takes the focus, keeps Tab inside, makes the page inert and gives the focus back', async () => {
    const { page, context } = await open({ prompts: 3, make });
    await page.locator('[data-prompt-id=p2]').waitFor();
    for (const { name, opener, first } of DIALOGS) {
      await page.locator(opener).focus();
      await page.keyboard.press('Enter');
      const dialog = page.locator(`[role=dialog][aria-label="${name}"]`);
      await dialog.waitFor();
      assert.equal(await dialog.getAttribute('aria-modal'), 'true', name);
      await page.waitForFunction((selector) => document.activeElement?.matches(selector), first);
      const count = await dialog.evaluate((d) => d.querySelectorAll('button:not([disabled]), input, select, textarea').length);
      for (let i = 0; i < count + 2; i++) {
        await page.keyboard.press('Tab');
        assert.equal((await focusState(page)).dialog, name, `Tab ${i + 1} in ${name}`);
      }
      for (let i = 0; i < 3; i++) {
        await page.keyboard.press('Shift+Tab');
        assert.equal((await focusState(page)).dialog, name, `Shift+Tab ${i + 1} in ${name}`);
      }
      assert.ok(await page.evaluate(() => document.querySelector('header').closest('[inert]') !== null), name);
      await page.keyboard.press('Escape');
      await dialog.waitFor({ state: 'detached' });
      assert.ok(await page.locator(opener).evaluate((el) => el === document.activeElement), `focus back after ${name}`);
      assert.equal(await page.evaluate(() => document.querySelectorAll('[inert]').length), 0, name);
    }
    await context.close();
  });

  test('every control of the page and its dialogs shows the keyboard focus in every theme', async () => {
    const { page, context } = await open({ prompts: 2, make });
    const missing = [];
    for (const theme of THEMES) {
      await page.evaluate((name) => localStorage.setItem('qv_theme', name), theme);
      await page.reload();
      await page.locator('[data-prompt-id=p1]').waitFor();
      await page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; }' });
      const walk = async (where, steps) => {
        for (let i = 0; i < steps; i++) {
          await page.keyboard.press('Tab');
          const state = await focusState(page);
          if (!state.shows) missing.push(`${theme} ${where}: ${state.what}`);
        }
      };
      await page.locator('header button').first().focus();
      await walk('page', 16);
      for (const { name, opener } of DIALOGS.slice(0, 4)) {
        await page.locator(opener).click();
        const dialog = page.locator(`[role=dialog][aria-label="${name}"]`);
        await dialog.waitFor();
        await walk(name, await dialog.evaluate((d) => d.querySelectorAll('button:not([disabled]), input, select, textarea').length));
        await page.keyboard.press('Escape');
        await dialog.waitFor({ state: 'detached' });
      }
    }
    assert.deepEqual([...new Set(missing)], []);
    await context.close();
  });

  test('the Delete confirmation opened with the mouse shows its focus on Cancel in every theme', async () => {
    const { page, context } = await open({ prompts: 2, make });
    const missing = [];
    for (const theme of THEMES) {
      await page.evaluate((name) => localStorage.setItem('qv_theme', name), theme);
      await page.reload();
      await page.addStyleTag({ content: '*, *::before, *::after { transition: none !important; }' });
      await page.locator('[data-prompt-id=p0]').getByTitle('Delete prompt').click();
      await page.waitForFunction(() => document.activeElement?.matches('[role=dialog] button') && document.activeElement.textContent === 'Cancel');
      const state = await focusState(page);
      if (!state.shows) missing.push(`${theme}: ${state.what}`);
      await page.keyboard.press('Escape');
      await page.getByRole('dialog', { name: 'Delete Prompt' }).waitFor({ state: 'detached' });
    }
    assert.deepEqual(missing, []);
    await context.close();
  });

  test('every field of the editor has a name', async () => {
    const { page, context } = await open({ prompts: 1, make });
    await page.locator('[data-prompt-id=p0]').getByTitle('Edit prompt').click();
    const tree = await page.getByRole('dialog', { name: 'Edit Prompt' }).ariaSnapshot();
    // A field without a name is a bare role in the tree: "- textbox" followed by ":" or nothing.
    assert.deepEqual(tree.split('\n').filter((line) => /^\s*- (textbox|combobox|searchbox)(:|$)/.test(line)), []);
    await page.getByRole('textbox', { name: 'Tags', exact: true }).fill('x');
    await context.close();
  });
});
