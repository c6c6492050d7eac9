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

import { startDesktop, startDriver } from './desktop.mjs';
import { Session } from './webdriver.mjs';

const binary = process.env.QV_PROGRAM;
const qvCall = process.env.QV_CALL;
let desktop;
let session;
let db;

const sql = (query) => execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, query], { encoding: 'utf8' }).trim();

// Waits in the page until `condition` (an expression) holds; answers its value.
async function until(condition, ms = 10000) {
  const reply = await session.run(`const end = Date.now() + ${ms};
    for (;;) { const v = (() => ${condition})(); if (v) return v;
      if (Date.now() > end) throw 'timed out: ' + ${JSON.stringify(condition)};
      await new Promise((r) => setTimeout(r, 50)); }`);
  if ('rejected' in reply) throw new Error(String(reply.rejected));
  return reply.value;
}

const titles = () => until(`[...document.querySelectorAll('[data-prompt-id] h3')].map((h) => h.textContent)`);
const card = (title) => `[...document.querySelectorAll('[data-prompt-id]')].find((c) => c.querySelector('h3').textContent === ${JSON.stringify(title)})`;
const clickIn = (title, tooltip) => session.run(`${card(title)}.querySelector('[title="${tooltip}"]').click(); return null;`);

describe('main window', { skip: !binary && 'QV_PROGRAM is not set' }, () => {
  before(async () => {
    desktop = await startDesktop();
    db = join(desktop.env.LOCALAPPDATA, 'quorvinel', 'prompts.db');
    const driver = await startDriver(desktop.env);
    session = await Session.create(driver.base, { browserName: 'quorvinel', binary });
    for (const h of await session.handles()) {
      await session.switchTo(h);
      if (await session.execute('return window.__QV_BRIDGE__.label;') === 'main') break;
    }
  });
  after(async () => {
    await session?.close();
    desktop?.stop();
  });

  test('shows the library from the database after start', async () => {
    await until(`document.querySelectorAll('[data-prompt-id]').length === 3`, 15000);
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
    await until(`${card('From qv-call')}`, 15000);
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
