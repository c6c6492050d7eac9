// How fast the main window paints its list with 10,000 prompts, in Debian's chromium (scripted
// bridge) and in the program's own web view (WebKitWebDriver, a library of 10,000 prompts):
//   data to list: from the moment list_prompts answers to the first frame that shows the cards;
//   first keystroke: from the keydown of "q" typed into the empty search field (about half of the
//   library matches it) to the first frame that shows the filtered cards and their count, in a
//   page loaded for that run, with the processor slowed 4x once the page shows its list.
// The keystroke's baseline (chromium only) is plain_list.html beside this file, a page in a
// document of its own with the main window's stylesheet: it parses the same list reply, filters
// the same way and draws the first 50 matches as cards by innerHTML. Runs alternate between the
// two, and the ratio of the medians is printed (goal: 1.5 or less). Goal for the data: 300 ms.
// With --profile, more keystrokes are traced: each page's main-thread time from the keydown to that
// frame by kind (script, compiling it, style, layout, paint, other), and the main page's script by
// function from sampled stacks (names are readable when the pages are built without minifying:
// vite build --minify false). Sampling slows the page several times over; its figures are shares.
//
//   node bench/pages/list_paint.mjs [PROGRAM] [runs] [--profile]   (PROGRAM: build/release/app/quorvinel)
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';

import { startBrowser } from '../../ui/browser/harness.mjs';
import { startDesktop, startDriver } from '../../tests/e2e/desktop.mjs';
import { Session } from '../../tests/e2e/webdriver.mjs';
import { breakdown } from './trace_breakdown.mjs';

const args = process.argv.slice(2);
const profile = args.includes('--profile');
const [program, runsText = '10'] = args.filter((a) => a !== '--profile');
const runs = Number(runsText);
const PROMPTS = 10000;
const CPU_SLOWDOWN = 4;
const KEY = 'q';

// The library: 8 prompts in 15 hold a "q" (in "question"), a little over half of them.
const libraryPrompt = (i) => ({
  id: 'p' + String(i).padStart(5, '0'), title: 'Prompt ' + i,
  content: 'Body of prompt ' + i + ' with some words to show' + (i % 15 < 8 ? ', and a question' : ''),
  category: 'Cat ' + (i % 20), tags: ['t' + (i % 7), 'u' + (i % 11)], favorite: false, usage_count: i,
  created_at: '2026-01-01T00:00:00Z', updated_at: '2026-01-01T00:00:00Z',
});
const LIBRARY_SQL = `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${PROMPTS - 1})
  INSERT INTO prompts (id, title, content, category, created_at, updated_at)
  SELECT printf('p%05d', i), 'Prompt ' || i, 'Body of prompt ' || i || ' with some words to show' ||
    CASE WHEN i % 15 < 8 THEN ', and a question' ELSE '' END, 'Cat ' || (i % 20),
    '2026-01-01T00:00:00+00:00', '2026-01-01T00:00:00+00:00' FROM n;`;

// What the filtered list shows after KEY: its count and its first card (the order the list has).
function expected(prompts, key) {
  const hits = prompts.filter((p) => [p.title, p.content, ...(p.tags ?? [])].some((t) => t.toLowerCase().includes(key)));
  return { count: hits.length, first: hits[0]?.id };
}

// In the page: wraps the bridge once so the list reply is timed (the page looks the bridge up at
// every call), then measures `runs` reloads of the data (`reload` starts one).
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

// In the page, before the key is pressed: window.__keystroke settles with the time from the
// keydown to the end of the first frame that draws `count` matches and their first 50 cards. The
// page is looked at after each change of its document, not at each frame: asking for frames
// while the main page renders in slices would draw a frame between every two slices, which a
// page no one watches does not do. From the change that shows the result, one frame is asked
// for, and a task posted from it runs once that frame is drawn. Both pages mark the summary and
// the cards alike.
const armKeystroke = ({ count, first }) => `
  window.__keystroke = new Promise((resolve) => {
    let start = null;
    addEventListener('keydown', (e) => { start = e.timeStamp; }, { capture: true, once: true });
    const shown = () => document.querySelector('[data-filter-summary]')?.textContent.includes('Found ${count} of') &&
      document.querySelectorAll('[data-prompt-id]').length === ${Math.min(50, count)} &&
      document.querySelector('[data-prompt-id]').dataset.promptId === ${JSON.stringify(first)};
    const watch = new MutationObserver(() => {
      if (start === null || !shown()) return;
      watch.disconnect();
      requestAnimationFrame(() => {
        const drawn = new MessageChannel();
        drawn.port1.onmessage = () => resolve({ start, ms: performance.now() - start });
        drawn.port2.postMessage(null);
      });
    });
    watch.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
  });
  null;`;

// The page settled: two frames, then an idle period of the main thread (a pause where the engine
// has no idle callbacks).
const SETTLE = `new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() =>
  window.requestIdleCallback ? requestIdleCallback(r, { timeout: 10000 }) : setTimeout(r, 500))))`;

// One first keystroke in a page loaded for it; answers its time in ms and, when `traced` names
// the trace's categories, the trace.
async function firstKeystroke(browser, target, bridge, want, traced = null) {
  const plain = target === 'plain';
  const { page, context } = await browser.open(plain ? 'plain_list.html' : 'index.html', {
    bridge,
    storage: { qv_analytics_consent_v2: 'true' },
    before: (ctx) => plain && ctx.route('**/plain_list.html', (route) => route.fulfill({ contentType: 'text/html', body: plainPage })),
  });
  try {
    const field = page.getByPlaceholder('Search prompts...');
    await page.locator('[data-prompt-id]').first().waitFor({ timeout: 60000 });
    await field.focus();
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: CPU_SLOWDOWN });
    await page.evaluate(SETTLE);
    await page.evaluate(armKeystroke(want));
    if (traced) await browser.engine.startTracing(page, { categories: traced });
    await page.keyboard.press(KEY);
    const { ms } = await page.evaluate('window.__keystroke');
    if (!traced) return { ms };
    const trace = JSON.parse(await browser.engine.stopTracing());
    return { ms, trace };
  } finally {
    await context.close();
  }
}

// The timeline alone for the kinds of work (sampling the stacks slows the page a good deal), and
// with the sampled stacks for the script's functions.
const TIMELINE = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute', 'v8', 'disabled-by-default-v8.compile',
  'disabled-by-default-v8.gc'];
const SAMPLED = [...TIMELINE, 'disabled-by-default-v8.cpu_profiler'];

let plainPage = '';

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return `median ${median(s).toFixed(1)} ms, worst ${s[s.length - 1].toFixed(1)} ms`;
};
const load = () => `load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`;

async function inChromium() {
  const browser = await startBrowser();
  try {
    const index = await (await fetch(`${browser.base}/index.html`)).text();
    const sheet = /<link rel="stylesheet"[^>]*href="([^"]+\.css)"/.exec(index)[1];
    plainPage = readFileSync(new URL('./plain_list.html', import.meta.url), 'utf8')
      .replace('<!-- STYLESHEET -->', `<link rel="stylesheet" href="${sheet}">`);
    const bridge = `(cmd) => {
      if (cmd === 'list_prompts') return window.__library ??= Array.from({ length: ${PROMPTS} }, (_, i) => (${libraryPrompt})(i));
      if (cmd === 'get_all_tags' || cmd === 'get_all_categories') return [];
      return null;
    }`;
    const want = expected(Array.from({ length: PROMPTS }, (_, i) => libraryPrompt(i)), KEY);

    const { page, context } = await browser.open('index.html', { bridge, storage: { qv_analytics_consent_v2: 'true' } });
    await page.locator('[data-prompt-id]').first().waitFor({ timeout: 60000 });
    const data = await page.evaluate(`(async () => { ${dataToList(runs, "window.__pushEvent('prompts-data-changed')")} })()`);
    await context.close();
    console.log(`chromium: data to list ${stats(data)} (goal 300 ms); ${load()}`);

    const times = { app: [], plain: [] };
    for (let i = 0; i < runs; i++) {
      for (const target of i % 2 ? ['plain', 'app'] : ['app', 'plain']) {
        times[target].push((await firstKeystroke(browser, target, bridge, want)).ms);
      }
    }
    const ratio = median(times.app) / median(times.plain);
    console.log(`chromium: first keystroke "${KEY}" (${want.count} of ${PROMPTS} match, processor ${CPU_SLOWDOWN}x slower): ` +
      `page ${stats(times.app)}; plain page ${stats(times.plain)}; ratio ${ratio.toFixed(2)} (goal 1.5); ${load()}`);

    if (profile) {
      for (const [target, categories] of [['app', TIMELINE], ['plain', TIMELINE], ['app', SAMPLED]]) {
        const { ms, trace } = await firstKeystroke(browser, target, bridge, want, categories);
        const what = `${target === 'app' ? 'main page' : 'plain page'}${categories === SAMPLED ? ', stacks sampled' : ''}`;
        console.log(`\nprofile of one keystroke, ${what} (${ms.toFixed(1)} ms):`);
        console.log(breakdown(trace.traceEvents, ms));
      }
    }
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
    execFileSync('sqlite3', [join(folder, 'prompts.db'), LIBRARY_SQL]);
    session = await Session.create(driver.base, { browserName: 'quorvinel', binary: program });
    await session.switchTo((await session.handlesByLabel()).main);
    await session.execute(`localStorage.setItem('qv_analytics_consent_v2', 'true'); return null;`);
    const run = async (body) => {
      const reply = await session.run(body);
      if ('rejected' in reply) throw new Error(String(reply.rejected));
      return reply.value;
    };
    const listed = `for (let i = 0; i < 300 && !document.querySelector('[data-prompt-id]'); i++)
        await new Promise((r) => setTimeout(r, 100));
      return null;`;
    await session.refresh();
    await run(listed);
    const data = [];
    for (let i = 0; i < runs; i++) {
      data.push(...(await run(dataToList(1, "window.__bench.call('plugin:event|emit', { event: 'prompts-data-changed', payload: null })"))));
    }
    // The web view has no slowed processor and no page of our own beside the program's: the first
    // keystroke is timed as it is, without a baseline. The library lists by its own order there.
    const keys = [];
    for (let i = 0; i < runs; i++) {
      await session.refresh();
      await run(listed);
      const want = await run(`const prompts = JSON.parse(await window.__QV_BRIDGE__.call('list_prompts', {})).value;
        return (${expected})(prompts, ${JSON.stringify(KEY)});`);
      await run(`document.querySelector('input[placeholder="Search prompts..."]').focus(); await ${SETTLE}; ${armKeystroke(want)}`);
      await session.type('input[placeholder="Search prompts..."]', KEY);
      keys.push((await run('return window.__keystroke;')).ms);
    }
    console.log(`web view: data to list ${stats(data)} (goal 300 ms); first keystroke "${KEY}" ${stats(keys)}; ${load()}`);
    await session.close();
  } finally {
    desktop.stop();
  }
}

await inChromium();
if (program) await inWebView();
else console.log('web view: skipped (no PROGRAM given)');
