// The main window's page in the real program: the library from the database, and prompts
// created, edited, favourited and deleted through the page's own controls, each checked in the
// database. Leaves a screenshot of the window for a person to look at (QV_ARTEFACTS, else the
// temporary folder).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { card, startMainPage } from './main_page.mjs';

const binary = process.env.QV_PROGRAM;
const qvCall = process.env.QV_CALL;
let program;
let session;
let until;
let sql;
let db;

const titles = () => until(`[...document.querySelectorAll('[data-prompt-id] h3')].map((h) => h.textContent)`);
const clickIn = (title, tooltip) => session.run(`${card(title)}.querySelector('[title="${tooltip}"]').click(); return null;`);

describe('main window', { skip: !binary && 'QV_PROGRAM is not set' }, () => {
  before(async () => {
    program = await startMainPage(binary);
    ({ session, until, sql, db } = program);
  });
  after(async () => {
    await program?.stop();
  });

  test('shows the library from the database after start', async () => {
    await until(`document.querySelectorAll('[data-prompt-id]').length === 3`, 30000);
    const stored = sql('SELECT title FROM prompts ORDER BY title;').split('\n');
    assert.deepEqual((await titles()).sort(), stored);
  });

  test('creates, edits, favourites and deletes through the page', async () => {
    await session.run(`[...document.querySelectorAll('header button')].find((b) => b.textContent === 'New Prompt').click(); return null;`);
    await until(`document.querySelector('[data-editor-save]')`);
    await session.type('input[placeholder="Enter prompt title"]', 'From the page');
    await session.type('textarea[placeholder="Enter your prompt content here..."]', 'hello world from the editor');
    await session.run(`[...document.querySelectorAll('button[aria-pressed]')].find((b) => b.textContent === 'Create').click(); return null;`);
    await session.type('input[placeholder="New category"]', 'E2E');
    await session.type('input[placeholder="creative, marketing, writing..."]', 'alpha');
    await session.click('[data-editor-save]');
    await until(`${card('From the page')}`);
    assert.equal(sql("SELECT content || '|' || category FROM prompts WHERE title = 'From the page';"), 'hello world from the editor|E2E');
    assert.equal(sql("SELECT pt.tag_name FROM prompt_tags pt JOIN prompts p ON p.id = pt.prompt_id WHERE p.title = 'From the page';"), 'alpha');
    // The card's token estimate of the text typed in the editor.
    assert.equal(await until(`${card('From the page')}.querySelector('[title="Estimated token count"]').textContent`), '5 tokens');

    await clickIn('From the page', 'Edit prompt');
    await until(`document.querySelector('[data-editor-save]')`);
    await session.type('input[placeholder="Enter prompt title"]', 'Edited on the page');
    await session.click('[data-editor-save]');
    await until(`${card('Edited on the page')}`);
    assert.equal(sql("SELECT count(*) FROM prompts WHERE title = 'Edited on the page';"), '1');
    assert.equal(sql("SELECT count(*) FROM prompt_versions v JOIN prompts p ON p.id = v.prompt_id WHERE p.title = 'Edited on the page';"), '1');

    await clickIn('Edited on the page', 'Add to favorites');
    await until(`${card('Edited on the page')}.querySelector('[title="Remove from favorites"]')`);
    assert.equal(sql("SELECT favorite FROM prompts WHERE title = 'Edited on the page';"), '1');

    await clickIn('Edited on the page', 'Delete prompt');
    await session.run(`[...document.querySelectorAll('button')].find((b) => b.textContent === 'Delete').click(); return null;`);
    await until(`!${card('Edited on the page')}`);
    assert.equal(sql("SELECT count(*) FROM prompts WHERE title = 'Edited on the page';"), '0');
  });

  test('a change made by qv-call shows once the page reloads its data', { skip: !qvCall && 'QV_CALL is not set' }, async () => {
    execFileSync(qvCall, ['--db', db, '--windows', 'none'], {
      input: JSON.stringify({ cmd: 'create_prompt', args: { request: { title: 'From qv-call', content: 'outside', tags: [] } } }) + '\n',
    });
    await session.refresh();
    await until(`${card('From qv-call')}`, 30000);
  });

  test('a prompt of 10 MB is edited in its long-content field and saved unchanged, byte for byte', { skip: !qvCall && 'QV_CALL is not set' }, async () => {
    // Every kind of line break, a tab, a character outside the BMP and one of three UTF-8 bytes.
    const line = 'A paragraph of a long pasted document,\r\nwith\rbreaks\u2028of every kind\tand \u{1F600} \u00e9\n';
    const text = line.repeat(Math.ceil(10 * 1024 * 1024 / line.length));
    execFileSync(qvCall, ['--db', db, '--windows', 'none'], {
      input: JSON.stringify({ cmd: 'create_prompt', args: { request: { title: 'Ten megabytes', content: text, tags: [] } } }) + '\n',
      stdio: ['pipe', 'ignore', 'inherit'],
    });
    const stored = () => execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, "SELECT hex(content) FROM prompts WHERE title = 'Ten megabytes';"],
      { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 }).trim();
    const written = Buffer.from(text).toString('hex').toUpperCase();
    assert.equal(stored(), written, 'qv-call stored the text changed');
    const versions = () => sql("SELECT count(*) FROM prompt_versions v JOIN prompts p ON p.id = v.prompt_id WHERE p.title = 'Ten megabytes';");
    await session.refresh();
    await until(`${card('Ten megabytes')}`);
    await clickIn('Ten megabytes', 'Edit prompt');
    await until(`document.querySelector('[data-large-content]')`);
    await program.clickButton('Edit the content', '[data-large-content]');
    await until(`document.activeElement?.getAttribute('aria-label') === 'Content'`);
    const before = sql("SELECT updated_at FROM prompts WHERE title = 'Ten megabytes';");
    await session.click('[data-editor-save]');
    await until(`!document.querySelector('[data-editor-save]')`);
    assert.notEqual(sql("SELECT updated_at FROM prompts WHERE title = 'Ten megabytes';"), before, 'the save did not reach the library');
    assert.equal(stored(), written, 'the saved text differs from the one written');
    assert.equal(versions(), '0', 'an unchanged text was kept as a version');
  });

  test('leaves a screenshot of the main window', async () => {
    const folder = process.env.QV_ARTEFACTS ?? join(tmpdir(), 'quorvinel-artefacts');
    mkdirSync(folder, { recursive: true });
    await until(`document.querySelectorAll('[data-prompt-id]').length >= 3`);
    // Two frames, so the cards are painted, not only laid out.
    await session.run('await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return null;');
    const png = await session.screenshot();
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    writeFileSync(join(folder, 'main-window.png'), png);
  });
});

describe('a damaged library at start', { skip: (!binary || !qvCall) && 'QV_PROGRAM or QV_CALL is not set' }, () => {
  // The check and its restore run beside the toolkit's start; the database opens only after them.
  test('is restored from its snapshot before the page first reads it', async () => {
    const damaged = await startMainPage(binary, (home) => {
      const local = join(home, 'damaged');
      const folder = join(local, 'quorvinel');
      mkdirSync(join(folder, 'backups'), { recursive: true });
      const snapshot = join(folder, 'backups', 'prompts_20260101_000000.sqlite');
      execFileSync(qvCall, ['--db', snapshot], { input: '{"cmd": "init_app"}\n' });
      execFileSync('sqlite3', [snapshot, `DELETE FROM prompts; INSERT INTO prompts (id, title, content, created_at, updated_at)
        VALUES ('kept-1', 'From the snapshot', 'kept', '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00');`]);
      writeFileSync(join(folder, 'prompts.db'), 'g'.repeat(8192));
      return { LOCALAPPDATA: local };
    });
    try {
      const shown = await damaged.until(`((titles) => titles.length && titles)(
        [...document.querySelectorAll('[data-prompt-id] h3')].map((h) => h.textContent))`, 30000);
      assert.deepEqual(shown, ['From the snapshot']);
      assert.equal(damaged.sql('SELECT title FROM prompts;'), 'From the snapshot');
    } finally {
      await damaged.stop();
    }
  });
});
