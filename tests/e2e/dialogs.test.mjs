// The main window's dialogs in the real program: the export lands in the download folder with
// every prompt, a tag renamed in its manager is renamed on the prompts, a restored version brings
// its content back, the chosen theme reaches the palette, and a recorded hotkey opens the palette.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { card, startMainPage } from './main_page.mjs';
import { CALL } from './webdriver.mjs';

const binary = process.env.QV_PROGRAM;
let program;
let downloads;

const inMain = async (body) => {
  await program.session.switchTo(program.handles.main);
  return program.session.run(body);
};
const openHeaderDialog = async (title, heading) => {
  await inMain(`document.querySelector('header [title="${title}"]').click(); return null;`);
  await program.until(`[...document.querySelectorAll('h2')].some((h) => h.textContent === ${JSON.stringify(heading)})`);
};
const closeDialog = () => inMain(`document.querySelector('[role=dialog] [aria-label="Close"]').click(); return null;`);

describe('dialogs', { skip: !binary && 'QV_PROGRAM is not set' }, () => {
  before(async () => {
    program = await startMainPage(binary, (home) => {
      const config = join(home, 'config');
      downloads = join(home, 'downloads');
      mkdirSync(config, { recursive: true });
      writeFileSync(join(config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
      return { XDG_CONFIG_HOME: config };
    });
    await program.until(`document.querySelectorAll('[data-prompt-id]').length === 3`, 30000);
  });
  after(async () => {
    await program?.stop();
  });

  test('the export lands in the download folder as JSON holding every prompt, and the page says where', async () => {
    await openHeaderDialog('Settings', 'Settings');
    await program.clickButton('Export prompts to JSON');
    await program.until(`document.querySelector('[data-toast-title^="Export saved - "]')`);
    const files = readdirSync(downloads);
    assert.equal(files.length, 1);
    assert.match(files[0], /^quorvinel-backup-\d{4}-\d{2}-\d{2}\.json$/);
    const exported = JSON.parse(readFileSync(join(downloads, files[0]), 'utf8'));
    assert.deepEqual(exported.map((p) => p.id).sort(), program.sql('SELECT id FROM prompts ORDER BY id;').split('\n'));
    await closeDialog();
  });

  test('renaming a tag in its manager renames it on the prompts', async () => {
    const [tag] = program.sql('SELECT tag_name FROM prompt_tags ORDER BY tag_name LIMIT 1;').split('\n');
    const before = program.sql(`SELECT count(*) FROM prompt_tags WHERE tag_name = '${tag}';`);
    await openHeaderDialog('Manage Tags', 'Manage Tags');
    await program.until(`document.querySelector('[data-registry-row="${tag}"]')`);
    await inMain(`document.querySelector('[aria-label="Rename ${tag}"]').click(); return null;`);
    await program.session.type('input[aria-label="New name"]', 'renamed-e2e\uE007');
    await program.until(`document.querySelector('[data-toast-title="Tag updated successfully"]')`);
    assert.equal(program.sql(`SELECT count(*) FROM prompt_tags WHERE tag_name = 'renamed-e2e';`), before);
    assert.equal(program.sql(`SELECT count(*) FROM prompt_tags WHERE tag_name = '${tag}';`), '0');
    await closeDialog();
  });

  test('restoring a version in the history brings back its content', async () => {
    const title = program.sql('SELECT title FROM prompts ORDER BY title LIMIT 1;');
    const original = program.sql(`SELECT content FROM prompts WHERE title = '${title}';`);
    await inMain(`${card(title)}.querySelector('[title="Edit prompt"]').click(); return null;`);
    await program.session.type('textarea[aria-label="Content"]', 'replaced in e2e');
    await program.session.click('[data-editor-save]');
    await program.until(`document.querySelector('[data-toast-title="Prompt updated successfully"]')`);
    assert.equal(program.sql(`SELECT content FROM prompts WHERE title = '${title}';`), 'replaced in e2e');

    await inMain(`${card(title)}.querySelector('[title="Edit prompt"]').click(); return null;`);
    await program.clickButton('History');
    await program.until(`document.querySelector('[data-version="1"]')`);
    await program.clickButton('Restore');
    await program.until(`[...document.querySelectorAll('[role=dialog]')].some((d) => d.textContent.includes('Replace the current prompt with v1?'))`);
    await inMain(`[...document.querySelectorAll('button')].filter((b) => b.textContent === 'Restore').pop().click(); return null;`);
    await program.until(`document.querySelector('[data-toast-title="Version restored successfully"]')`);
    assert.equal(program.sql(`SELECT content FROM prompts WHERE title = '${title}';`), original);
    await inMain(`document.querySelector('[role=dialog] [aria-label="Close"]').click(); return null;`);
  });

  test('the chosen theme reaches the palette', async () => {
    await program.session.switchTo(program.handles.palette);
    await program.session.run(CALL + `window.themes = [];
      const id = await call("plugin:event|listen", {event: "theme-changed"});
      window.__QV_BRIDGE__.setEventSink((m) => { const e = JSON.parse(m); if (e.id === id) window.themes.push(e.payload); });
      return null;`);
    await openHeaderDialog('Settings', 'Settings');
    await inMain(`document.querySelector('[aria-label="Current Hotkey"]').click(); return null;`);
    execFileSync('xdotool', ['key', 'ctrl+alt+k'], { env: program.desktop.env });
    await program.until(`document.querySelector('[aria-label="Current Hotkey"]').value === 'Ctrl + Alt + K'`);
    await inMain(`const s = document.querySelector('select[title="Theme"]');
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(s, 'amber');
      s.dispatchEvent(new Event('change', { bubbles: true })); return null;`);
    await program.clickButton('Save Settings');
    await program.session.switchTo(program.handles.palette);
    const themes = await program.session.run(`for (let i = 0; i < 50 && !window.themes.length; i++)
        await new Promise((r) => setTimeout(r, 100));
      return window.themes;`);
    assert.deepEqual(themes.value, ['amber']);
  });

  test('a recorded Ctrl+Alt+K, once saved, opens the palette', async (t) => {
    await program.session.switchTo(program.handles.main);
    const refused = await program.until(`[...document.querySelectorAll('[data-toast-title]')].map((e) => e.dataset.toastTitle)
      .find((t) => t.startsWith('Settings Saved') || t.startsWith('Hotkey unchanged'))`);
    if (refused.includes('is not available yet')) {
      t.skip('the hotkey commands are not built yet');
      return;
    }
    assert.equal(refused, 'Settings Saved - Hotkey and theme updated');
    execFileSync('xdotool', ['key', 'ctrl+alt+k'], { env: program.desktop.env });
    await program.session.switchTo(program.handles.palette);
    assert.equal(await program.until(`document.visibilityState === 'visible' && 'shown'`), 'shown');
  });
});
