// How fast the main window paints its list with 10,000 prompts, in Debian's chromium (scripted
// bridge) and in the program's own web view (WebKitWebDriver, a library of 10,000 prompts):
//   data to list: from the moment list_prompts answers to the first frame that shows the cards;
//   keystroke: from a key pressed in the search field to the frame that shows the filtered list.
// Goals: 300 ms and 16 ms. Prints the medians and the worst of each.
//
//   node bench/pages/list_paint.mjs [PROGRAM] [runs]     (PROGRAM: build/release/app/quorvinel)
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';

import { startBrowser } from '../../ui/browser/harness.mjs';
import { startDesktop, startDriver } from '../../tests/e2e/desktop.mjs';
import { Session } from '../../tests/e2e/webdriver.mjs';

const [program, runsText = '10'] = process.argv.slice(2);
const runs = Number(runsText);
const PROMPTS = 10000;

// In the page: wraps the bridge once so the list reply is timed (the page looks the bridge up at
// every call), then measures `runs` reloads of the data (`reload` starts one) or `runs`
// keystrokes in the search field. Each part is its own script, so no single call runs long.
const helpers = `
  const frame = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  if (!window.__bench) {
    const bridge = window.__QV_BRIDGE__;
    const call = bridge.call.bind(bridge);
    window.__bench = { answered: 0, call };
    // A frozen bridge (the program's) cannot be wrapped; the reload is then timed from its start
    // less one list_prompts round trip measured on its own.
    try {
      bridge.call = async (cmd, a) => {
        const reply = await call(cmd, a);
        if (cmd === 'list_prompts') window.__bench.answered = performance.now();
        return reply;
      };
    } catch {}
    window.__bench.wrapped = bridge.call !== call && Object.isFrozen(bridge) === false;
  }`;
const dataToList = (runs, reload) => `${helpers}
  const times = [];
  for (let i = 0; i < ${runs}; i++) {
    window.__bench.answered = 0;
    let trip = 0;
    if (!window.__bench.wrapped) {
      const t0 = performance.now();
      JSON.parse(await window.__bench.call('list_prompts', {}));
      trip = performance.now() - t0;
    }
    const started = performance.now();
    await ${reload};
    await pause(0);
    while (document.querySelector('[data-list-loading]') || !document.querySelector('[data-prompt-id]') ||
           (window.__bench.wrapped && !window.__bench.answered)) await pause(1);
    await frame();
    times.push(window.__bench.wrapped ? performance.now() - window.__bench.answered : performance.now() - started - trip);
  }
  return times;`;
const keystrokes = (runs) => `${helpers}
  const field = document.querySelector('input[placeholder="Search prompts..."]');
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const summary = () => document.querySelector('[data-filter-summary]')?.textContent;
  const times = [];
  for (let i = 0; i < ${runs}; i++) {
    const before = summary();
    const start = performance.now();
    setter.call(field, i % 2 ? 'prompt 1' : 'prompt 12');
    field.dispatchEvent(new Event('input', { bubbles: true }));
    while (summary() === before) await pause(0);
    await frame();
    times.push(performance.now() - start);
  }
  return times;`;

function report(where, dataToList, keystroke) {
  const stats = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return `median ${s[Math.floor(s.length / 2)].toFixed(1)} ms, worst ${s[s.length - 1].toFixed(1)} ms`;
  };
  console.log(`${where}: data to list ${stats(dataToList)} (goal 300 ms); keystroke ${stats(keystroke)} (goal 16 ms)`);
}

async function inChromium() {
  const browser = await startBrowser();
  try {
    const answers = `(cmd) => {
      if (cmd === 'list_prompts') return window.__library ??= Array.from({ length: ${PROMPTS} }, (_, i) => ({ id: 'p' + i,
        title: 'Prompt ' + i, content: 'Body of prompt ' + i + ' with some words to show', category: 'Cat ' + (i % 20),
        tags: ['t' + (i % 7), 'u' + (i % 11)], favorite: false, usage_count: i, created_at: '2026-01-01T00:00:00Z',
        updated_at: '2026-01-01T00:00:00Z' }));
      if (cmd === 'get_all_tags' || cmd === 'get_all_categories') return [];
      return null;
    }`;
    const { page, context } = await browser.open('index.html', { bridge: answers, storage: { qv_analytics_consent_v2: 'true' } });
    await page.locator('[data-prompt-id]').first().waitFor({ timeout: 30000 });
    const data = await page.evaluate(`(async () => { ${dataToList(runs, "window.__pushEvent('prompts-data-changed')")} })()`);
    report('chromium', data, await page.evaluate(`(async () => { ${keystrokes(runs)} })()`));
    await context.close();
  } finally {
    await browser.stop();
  }
}

async function inWebView() {
  const desktop = await startDesktop();
  try {
    const folder = join(desktop.env.LOCALAPPDATA, 'quorvinel');
    mkdirSync(folder, { recursive: true });
    // A first start makes the library with the program's own schema; SQL then fills it.
    const driver = await startDriver(desktop.env);
    let session = await Session.create(driver.base, { browserName: 'quorvinel', binary: program });
    await session.close();
    const db = join(folder, 'prompts.db');
    execFileSync('sqlite3', [db, `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${PROMPTS - 1})
      INSERT INTO prompts (id, title, content, category, created_at, updated_at)
      SELECT printf('bench-%05d', i), 'Prompt ' || i, 'Body of prompt ' || i || ' with some words to show', 'Cat ' || (i % 20),
        '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00' FROM n;`]);
    session = await Session.create(driver.base, { browserName: 'quorvinel', binary: program });
    for (const h of await session.handles()) {
      await session.switchTo(h);
      if ((await session.execute('return window.__QV_BRIDGE__.label;')) === 'main') break;
    }
    await session.execute(`localStorage.setItem('qv_analytics_consent_v2', 'true'); return null;`);
    await session.refresh();
    const run = async (body) => {
      const reply = await session.run(body);
      if ('rejected' in reply) throw new Error(String(reply.rejected));
      return reply.value;
    };
    await run(`for (let i = 0; i < 150 && !document.querySelector('[data-prompt-id]'); i++)
        await new Promise((r) => setTimeout(r, 100));
      return null;`);
    const data = [];
    for (let i = 0; i < runs; i++) {
      data.push(...(await run(dataToList(1, "window.__bench.call('plugin:event|emit', { event: 'prompts-data-changed', payload: null })"))));
    }
    report('web view', data, await run(keystrokes(runs)));
    await session.close();
  } finally {
    desktop.stop();
  }
}

await inChromium();
if (program) await inWebView();
else console.log('web view: skipped (no PROGRAM given)');
