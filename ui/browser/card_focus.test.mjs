// The cards and the keyboard across a reload of the list in chromium with a scripted bridge: the
// control focused on a card stays with its prompt while another program's change moves the cards,
// each card action goes to the prompt whose card was focused, and a deletion asks with the focus
// on Cancel.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { callsOf, toast, useMainPage } from './main_page.mjs';

const openMain = useMainPage();
// Listed newest first: p0 "Prompt 5" ... p4 "Prompt 1"; the user works on p2, "Prompt 3".
const make = `(i) => ({ title: 'Prompt ' + (5 - i), content: 'Body of Prompt ' + (5 - i) })`;

// Another program's change to the library, then the page told of it as the native side tells it.
const CHANGES = {
  'a prompt added at the top': `(prompts) => [{ ...prompts[0], id: 'new', title: 'Prompt 6', content: 'Body of Prompt 6' }, ...prompts]`,
  'a prompt below it edited and moved to the top': `(prompts) => [{ ...prompts[3], title: 'Prompt 2 edited' }, ...prompts.filter((p) => p.id !== 'p3')]`,
};

async function openOnPrompt3(button) {
  const opened = await openMain({ prompts: 5, make });
  const { page } = opened;
  await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'plugin:event|listen' && c.args.event === 'prompts-data-changed'));
  await page.locator(`[data-prompt-id=p2] [title="${button}"]`).focus();
  return opened;
}

async function changeLibrary(page, change) {
  const first = await page.evaluate((source) => {
    const state = window.__bridgeState;
    state.prompts = (0, eval)(source)(state.prompts);
    window.__pushEvent('prompts-data-changed');
    return state.prompts[0].id;
  }, change);
  await page.waitForFunction((id) => document.querySelector('[data-prompt-id]')?.dataset.promptId === id, first);
}

const focused = (page) => page.evaluate(() => ({
  card: document.activeElement?.closest('[data-prompt-id]')?.dataset.promptId ?? null,
  title: document.activeElement?.title ?? null,
  region: document.activeElement?.hasAttribute('data-list-region') ?? false,
}));

describe('cards across a reload', () => {
  test('Delete after a reload asks about the focused prompt with Cancel focused; deleting it leaves the focus on the list', async () => {
    const { page, context } = await openOnPrompt3('Delete prompt');
    await changeLibrary(page, CHANGES['a prompt added at the top']);
    assert.deepEqual(await focused(page), { card: 'p2', title: 'Delete prompt', region: false });
    await page.keyboard.press('Enter');
    await page.locator('[role=dialog][aria-label="Delete Prompt"]').waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Cancel');
    await page.keyboard.press('Enter');
    await page.locator('[role=dialog]').waitFor({ state: 'detached' });
    assert.deepEqual(await callsOf(page, 'delete_prompt'), []);
    assert.deepEqual(await focused(page), { card: 'p2', title: 'Delete prompt', region: false });
    // The question was about Prompt 3: confirming it deletes that one.
    await page.keyboard.press('Enter');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    await toast(page, 'Prompt deleted successfully');
    assert.deepEqual(await callsOf(page, 'delete_prompt'), [{ id: 'p2' }]);
    await page.locator('[data-prompt-id=p2]').waitFor({ state: 'detached' });
    assert.deepEqual(await focused(page), { card: null, title: '', region: true });
    assert.deepEqual(await page.locator('[data-prompt-id] h3').allInnerTexts(), ['Prompt 6', 'Prompt 5', 'Prompt 4', 'Prompt 2', 'Prompt 1']);
    await context.close();
  });

  // Each card action, its button focused on Prompt 3 before the change and pressed after it.
  const ACTIONS = [
    { button: 'Copy to clipboard', acted: async (page) => {
      await toast(page, 'Copied - Prompt content copied to clipboard');
      return page.evaluate(() => navigator.clipboard.readText());
    }, want: 'Body of Prompt 3' },
    { button: 'Edit prompt', acted: async (page) => {
      await page.getByText('Update your prompt').waitFor();
      return page.getByPlaceholder('Enter prompt title').inputValue();
    }, want: 'Prompt 3' },
    { button: 'Add to favorites', acted: async (page) => {
      await page.locator('[data-prompt-id=p2] [title="Remove from favorites"]').waitFor();
      return (await callsOf(page, 'toggle_favorite')).map((a) => a.id);
    }, want: ['p2'] },
  ];
  for (const [change, source] of Object.entries(CHANGES)) {
    for (const { button, acted, want } of ACTIONS) {
      test(`${button} after ${change} acts on the prompt whose card was focused`, async () => {
        const { page, context } = await openOnPrompt3(button);
        await context.grantPermissions(['clipboard-read', 'clipboard-write']);
        await changeLibrary(page, source);
        assert.deepEqual(await focused(page), { card: 'p2', title: button, region: false });
        await page.keyboard.press('Enter');
        assert.deepEqual(await acted(page), want);
        await context.close();
      });
    }
  }
});
