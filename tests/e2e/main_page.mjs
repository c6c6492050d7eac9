// The real program on a private desktop with a WebDriver session switched to its main window's
// page, for the end-to-end tests of the pages. The consent question is answered "No thanks"
// first, so it does not cover the page.
import { execFileSync } from 'node:child_process';
import { join } from 'node:path';

import { startDesktop, startDriver } from './desktop.mjs';
import { Session } from './webdriver.mjs';

// `extraEnv(home)` answers further environment variables for the program.
export async function startMainPage(binary, extraEnv = () => ({})) {
  const desktop = await startDesktop();
  Object.assign(desktop.env, extraEnv(desktop.home));
  const db = join(desktop.env.LOCALAPPDATA, 'quorvinel', 'prompts.db');
  const driver = await startDriver(desktop.env);
  const session = await Session.create(driver.base, { browserName: 'quorvinel', binary });
  const handles = await session.handlesByLabel();
  await session.switchTo(handles.main);

  // Waits in the current page until `condition` (an expression) holds; answers its value.
  const until = async (condition, ms = 30000) => {
    const reply = await session.run(`const end = Date.now() + ${ms};
      for (;;) { const v = (() => ${condition})(); if (v) return v;
        if (Date.now() > end) throw 'timed out: ' + ${JSON.stringify(condition)};
        await new Promise((r) => setTimeout(r, 50)); }`);
    if ('rejected' in reply) throw new Error(String(reply.rejected));
    return reply.value;
  };
  // Clicks the first button whose text is `text` (inside `scope`, a selector).
  const clickButton = (text, scope = 'body') => session.run(`const b = [...document.querySelector(${JSON.stringify(scope)})
      .querySelectorAll('button')].find((e) => e.textContent.trim() === ${JSON.stringify(text)});
    if (!b) throw 'no button ' + ${JSON.stringify(text)};
    b.click(); return null;`);

  await until(`[...document.querySelectorAll('button')].some((b) => b.textContent === 'No thanks')`, 30000);
  await clickButton('No thanks');
  const sql = (query) => execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, query], { encoding: 'utf8' }).trim();

  return {
    desktop,
    session,
    handles,
    db,
    sql,
    until,
    clickButton,
    async stop() {
      await session.close();
      desktop.stop();
    },
  };
}

// Page-side expression: the card whose title is `title`.
export const card = (title) =>
  `[...document.querySelectorAll('[data-prompt-id]')].find((c) => c.querySelector('h3').textContent === ${JSON.stringify(title)})`;
