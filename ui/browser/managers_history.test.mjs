// The tag and category managers and the version history in chromium with a scripted bridge.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { callsOf, toast, useMainPage } from './main_page.mjs';

const open = useMainPage();

describe('tag and category managers', () => {
  const make = `(i) => [{ title: 'a', tags: ['beta', 'alpha'], category: 'Work' }, { title: 'b', tags: ['beta'], category: 'Work' },
    { title: 'c', tags: ['Gamma'], category: 'home' }][i]`;

  test('lists names by use, creates trimmed, refuses duplicates, renames and colours', async () => {
    const { page, context } = await open({ prompts: 3, make, storage: { qv_analytics_consent_v2: 'true', qv_tag_colors: '{"alpha":"c2"}' } });
    await page.getByTitle('Manage Tags').click();
    await page.getByText('Existing tags (3 of 3)').waitFor();
    const rows = () => page.locator('[data-registry-row]').evaluateAll((all) => all.map((r) => r.dataset.registryRow));
    assert.deepEqual(await rows(), ['beta', 'alpha', 'Gamma']);
    assert.ok(await page.locator('[data-registry-row=beta]').getByText('2 prompts').isVisible());
    assert.ok(await page.locator('[data-registry-row=alpha]').getByText('1 prompt', { exact: true }).isVisible());
    await page.getByPlaceholder('Tag name').fill('  beta ');
    await page.getByPlaceholder('Tag name').press('Enter');
    await toast(page, 'Error - Tag with this name already exists');
    await page.getByPlaceholder('Tag name').fill('  Beta ');
    await page.getByRole('button', { name: 'Create', exact: true }).click();
    await toast(page, 'Tag created successfully');
    assert.deepEqual(await callsOf(page, 'create_tag'), [{ name: 'Beta' }]);

    await page.getByLabel('Rename alpha').click();
    await page.getByLabel('New name').fill(' alpha ');
    await page.getByLabel('New name').press('Enter');
    assert.deepEqual(await callsOf(page, 'update_tag'), []);
    await page.getByLabel('Rename alpha').click();
    await page.getByLabel('New name').fill('first');
    await page.getByLabel('Save name').click();
    await toast(page, 'Tag updated successfully');
    assert.deepEqual(await callsOf(page, 'update_tag'), [{ oldName: 'alpha', newName: 'first' }]);
    assert.equal(await page.evaluate(() => localStorage.getItem('qv_tag_colors')), '{"first":"c2"}');

    await page.locator('[data-registry-row=Gamma]').getByTitle('Выбрать цвет').click();
    await page.getByText('Нет цвета').waitFor();
    await page.locator('[data-color-picker]').getByTitle('#9AC8F1').click();
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('qv_tag_colors')).Gamma), 'c9');
    await page.getByPlaceholder('Search tags...').fill('GAM');
    await page.getByText('Existing tags (1 of 3)').waitFor();
    await page.getByPlaceholder('Search tags...').fill('zz');
    await page.getByText('No tags found for "zz"').waitFor();
    await context.close();
  });

  test('deletes after confirmation; a failed delete clears the pending deletion too', async () => {
    const { page, context } = await open({ prompts: 3, make, state: { fail: { delete_category: 'Database error: locked' } } });
    await page.getByTitle('Manage Categories').click();
    await page.getByLabel('Delete Work').click();
    await page.getByText('Are you sure you want to delete the category "Work"? This category is used in 2 prompts. The category will be removed from all prompts.').waitFor();
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await toast(page, 'Error deleting category: Database error: locked');
    assert.equal(await page.getByText('Delete Category').count(), 0);
    await page.evaluate(() => { delete window.__bridgeState.fail; });
    await page.getByLabel('Delete home').click();
    await page.getByText('Are you sure you want to delete the category "home"? This category is used in 1 prompts.', { exact: false }).waitFor();
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await toast(page, 'Category deleted successfully');
    assert.deepEqual(await callsOf(page, 'delete_category'), [{ name: 'Work' }, { name: 'home' }]);
    await context.close();
  });
});

describe('version history', () => {
  const make = `(i) => ({ title: 'Now', content: 'a\\nB\\nc', category: 'K', tags: ['t'] })`;
  const versions = [
    { id: 12, prompt_id: 'p0', version_number: 2, title: 'Then', content: 'a\nb\nc', category: null, tags: [], created_at: '2020-01-01T00:00:00Z' },
    { id: 11, prompt_id: 'p0', version_number: 1, title: 'First', content: 'x', category: 'Old', tags: ['o'], created_at: '2020-01-01T00:00:00Z' },
  ];

  async function openHistory(state) {
    const opened = await open({ prompts: 1, make, state });
    await opened.page.locator('[data-prompt-id=p0]').getByTitle('Edit prompt').click();
    await opened.page.getByRole('button', { name: 'History' }).click();
    await opened.page.getByText('Version History', { exact: true }).waitFor();
    return opened;
  }

  test('lists newest first, compares line by line, restores after confirmation', async () => {
    const { page, context } = await openHistory({ versions });
    await page.locator('[data-version="2"]').waitFor();
    assert.equal(await page.locator('[data-version-preview]').innerText(), 'a\nb\nc');
    await page.getByRole('button', { name: 'Changes' }).click();
    const parts = await page.locator('[data-diff]').evaluateAll((all) => all.map((p) => [p.dataset.diff, p.textContent]));
    assert.deepEqual(parts, [['same', 'a'], ['removed', 'b'], ['added', 'B'], ['same', 'c']]);
    assert.equal(await page.locator('[data-diff=removed]').evaluate((e) => getComputedStyle(e).color), 'rgb(185, 28, 28)');
    await page.getByText('present in v2 but removed since.').waitFor();
    await page.getByRole('button', { name: 'Restore' }).click();
    await page.getByText('Replace the current prompt with v2? The current state will be kept in history.').waitFor();
    await page.getByRole('button', { name: 'Restore' }).last().click();
    await toast(page, 'Version restored successfully');
    await page.getByText('Version History', { exact: true }).waitFor({ state: 'detached' });
    assert.equal(await page.getByPlaceholder('Enter your prompt content here...').inputValue(), 'a\nb\nc');
    assert.deepEqual(await callsOf(page, 'restore_prompt_version'), [{ promptId: 'p0', versionId: 12 }]);
    await context.close();
  });

  test('deleting the selected version selects the next; a failed list says so', async () => {
    const { page, context } = await openHistory({ versions });
    await page.locator('[data-version="2"]').hover();
    await page.locator('[data-version="2"]').getByTitle('Delete this version').click();
    await page.locator('[data-version="2"]').waitFor({ state: 'detached' });
    assert.equal(await page.locator('[data-version-preview]').innerText(), 'x');
    await context.close();

    const failed = await openHistory({ fail: { list_prompt_versions: 'Database error: locked' } });
    await failed.page.getByText('Could not load the version history.').waitFor();
    assert.equal(await failed.page.getByText('No versions yet.').count(), 0);
    await failed.context.close();
  });
});
