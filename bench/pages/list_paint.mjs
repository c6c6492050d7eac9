// How fast the main window paints its list with 10,000 prompts, in Debian's chromium (scripted
// bridge) and in the program's own web view (WebKitWebDriver, a library of 10,000 prompts):
//   data to list: from the moment list_prompts answers to the first frame that shows the cards;
//   keystroke: from a key typed ("prompt 1" -> "prompt 12") or deleted (back) in the search field
//   to the frame that shows the filtered cards and their count.
// The keystroke's baseline is a plain page in the same engine and document: an opaque layer over
// the main page with its own search field and a few style rules of its own, which filters the
// same list the same way and draws the first 50 matches as cards (title, chips, text, figures) by
// innerHTML. Runs alternate between the two, and the ratios of the medians are printed (goal: 1.5
// or less). Goal for the data: 300 ms.
//
//   node bench/pages/list_paint.mjs [PROGRAM] [runs]     (PROGRAM: build/release/app/quorvinel)
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { loadavg } from 'node:os';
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
// The plain page, made once: the same list (read through the bridge), lower-cased once as the
// page does, filtered on each input event and drawn as 50 cards.
const plainPage = `
  if (!window.__plain) {
    const prompts = JSON.parse(await window.__bench.call('list_prompts', {})).value;
    const lowered = prompts.map((p) => ({ p, title: p.title.toLowerCase(), content: p.content.toLowerCase(),
      tags: (p.tags ?? []).map((t) => t.toLowerCase()) }));
    const esc = (text) => String(text).replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]);
    const card = (p) => '<article class="plain-card"><h3>' + esc(p.title) + '</h3><div>' +
      (p.category ? '<span>' + esc(p.category) + '</span>' : '') + (p.tags ?? []).map((t) => '<span>#' + esc(t) + '</span>').join('') +
      '</div><p>' + esc(p.content) + '</p><div><span>Used ' + p.usage_count + ' times</span><span>' + p.content.length +
      ' chars</span><span>' + p.updated_at.slice(0, 10) + '</span></div></article>';
    const layer = document.createElement('div');
    layer.style.cssText = 'position:fixed;inset:0;z-index:2147483647;overflow:auto;padding:16px;background:hsl(var(--background))';
    layer.innerHTML = '<style>.plain-card { border: 1px solid #ddd; border-radius: 12px; padding: 15px; margin-bottom: 12px; }' +
      '.plain-card h3 { margin: 0 0 8px; font-size: 16px; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }' +
      '.plain-card span { margin-right: 8px; font-size: 12px; } .plain-card p { margin: 8px 0; max-height: 4.5em; overflow: hidden; }</style>' +
      '<input data-plain-search><div data-plain-summary></div><div data-plain-list></div>';
    document.getElementById('app-root').append(layer);
    const field = layer.querySelector('input');
    field.addEventListener('input', () => {
      const needle = field.value.toLowerCase();
      const hits = lowered.filter((l) => l.title.includes(needle) || l.content.includes(needle) || l.tags.some((t) => t.includes(needle)));
      layer.querySelector('[data-plain-summary]').textContent = 'Found ' + hits.length + ' of ' + prompts.length + ' prompts';
      layer.querySelector('[data-plain-list]').innerHTML = hits.slice(0, 50).map((l) => card(l.p)).join('');
    });
    window.__plain = { layer, expected: (text) => lowered.filter((l) => l.title.includes(text) || l.content.includes(text) ||
      l.tags.some((t) => t.includes(text))).length };
  }`;

// One keystroke of each kind in the main page ('app') or the plain page ('plain'); answers
// [typed, deleted] in ms. A keystroke ends with the frame after the cards and the count show.
const keystrokePair = (target) => `${helpers}
  ${plainPage}
  const plain = ${JSON.stringify(target)} === 'plain';
  window.__plain.layer.style.display = plain ? '' : 'none';
  const field = plain ? document.querySelector('[data-plain-search]') : document.querySelector('input[placeholder="Search prompts..."]');
  const summary = plain ? '[data-plain-summary]' : '[data-filter-summary]';
  const cards = plain ? '[data-plain-list] article' : '[data-prompt-id]';
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const shown = (n) => document.querySelector(summary)?.textContent.includes('Found ' + n + ' of') &&
    document.querySelectorAll(cards).length === Math.min(50, n);
  const press = async (text) => {
    const n = window.__plain.expected(text);
    await frame();
    const start = performance.now();
    setter.call(field, text);
    field.dispatchEvent(new Event('input', { bubbles: true }));
    while (!shown(n)) await pause(0);
    await frame();
    return performance.now() - start;
  };
  if (field.value !== 'prompt 1') await press('prompt 1');
  return [await press('prompt 12'), await press('prompt 1')];`;

// Alternates main page and plain page `runs` times, in that order and the reverse by turns.
async function keystrokes(run, runs) {
  const times = { app: [[], []], plain: [[], []] };
  for (let i = 0; i < runs; i++) {
    for (const target of i % 2 ? ['plain', 'app'] : ['app', 'plain']) {
      const [typed, deleted] = await run(keystrokePair(target));
      times[target][0].push(typed);
      times[target][1].push(deleted);
    }
  }
  return times;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function report(where, dataToList, keys) {
  const stats = (xs) => {
    const s = [...xs].sort((a, b) => a - b);
    return `median ${median(s).toFixed(1)} ms, worst ${s[s.length - 1].toFixed(1)} ms`;
  };
  console.log(`${where}: data to list ${stats(dataToList)} (goal 300 ms); load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  ['typing a letter', 'deleting one'].forEach((what, k) => {
    const ratio = median(keys.app[k]) / median(keys.plain[k]);
    console.log(`${where}: keystroke, ${what}: page ${stats(keys.app[k])}; plain page ${stats(keys.plain[k])}; ratio ${ratio.toFixed(2)} (goal 1.5)`);
  });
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
    report('chromium', data, await keystrokes((body) => page.evaluate(`(async () => { ${body} })()`), runs));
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
    await session.switchTo((await session.handlesByLabel()).main);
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
    report('web view', data, await keystrokes(run, runs));
    await session.close();
  } finally {
    desktop.stop();
  }
}

await inChromium();
if (program) await inWebView();
else console.log('web view: skipped (no PROGRAM given)');
