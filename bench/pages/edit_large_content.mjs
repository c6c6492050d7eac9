// Editing a prompt of 10 MB in the real program's main window: a library of 1,000 prompts and one
// of 10 MB of text (made with qv-call), on a private desktop driven through WebKitWebDriver.
//   editor opened: from the click on the large card's edit button to the frame after the editor
//   with its long-content notice;
//   "Edit the content": from the click on that button to the frame after the content field holds
//   the text and has the focus;
//   keystroke: a letter typed into the content field to the frame after it (then deleted again),
//   the first and the median of the next four;
//   save: from the click on "Update" with the text as it was to the frame after the editor closed;
//   memory: the web processes' peak and present resident size, and the program's, after the save.
// Each run starts the program anew. The text is read back from the library after each save and
// must be the one written, byte for byte.
//
//   node bench/pages/edit_large_content.mjs PROGRAM QV_CALL [runs [megabytes]]
// with release builds of the program and qv-call, such as those that
// `bench/release_build.sh build/press-bench OFF quorvinel qv-call` makes.
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readlinkSync, realpathSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';

import { descendants } from '../common/process_tree.mjs';
import { startMainPage } from '../../tests/e2e/main_page.mjs';

const [program, qvCall, runsText = '3', megabytesText = '10'] = process.argv.slice(2);
if (!program || !qvCall) {
  console.error('usage: edit_large_content.mjs PROGRAM QV_CALL [RUNS [MEGABYTES]]');
  process.exit(2);
}
const runs = Number(runsText);
const BIG = Number(megabytesText) * 1024 * 1024;
const PROMPTS = 1000;
const line = 'A paragraph of a long pasted document, with words and numbers 0123456789.\n';
const bigText = line.repeat(Math.ceil(BIG / line.length)).slice(0, BIG);

// The library: 1,000 ordinary prompts, then the large one (so it is the newest, first in the list).
function makeLibrary(db) {
  const create = (title, content, i) =>
    JSON.stringify({ cmd: 'create_prompt', args: { request: { title, content, category: `Cat ${i % 20}`, tags: [`t${i % 7}`] } } });
  const lines = ['{"cmd":"init_app"}'];
  for (let i = 0; i < PROMPTS; i++) lines.push(create(`Prompt ${i}`, `Body of prompt ${i} with some words to show`, i));
  lines.push(create('Big', bigText, 0));
  execFileSync(qvCall, ['--db', db, '--windows', 'none'], { input: lines.join('\n') + '\n', stdio: ['pipe', 'ignore', 'inherit'] });
}

const kib = (text, field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(text)?.[1] ?? 0) * 1024;
// Peak and present resident bytes of each process of the program's tree, by name.
function memory(root) {
  return descendants(root).map((pid) => {
    try {
      const status = readFileSync(`/proc/${pid}/status`, 'utf8');
      return { name: /^Name:\s+(.*)$/m.exec(status)[1], peak: kib(status, 'VmHWM'), now: kib(status, 'VmRSS') };
    } catch {
      return null;
    }
  }).filter(Boolean);
}

const FRAME = 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));';
const BIG_CARD = `[...document.querySelectorAll('[data-prompt-id]')].find((c) => c.querySelector('h3').textContent === 'Big')`;

async function once() {
  const opened = await startMainPage(program, (home) => {
    const local = join(home, 'bench');
    mkdirSync(join(local, 'quorvinel'), { recursive: true });
    makeLibrary(join(local, 'quorvinel', 'prompts.db'));
    return { LOCALAPPDATA: local };
  });
  const { session, until, sql } = opened;
  // Starts `body` in the page and answers its value once it settles (throws its rejection). The
  // page is asked again and again, briefly each time: a page that is busy for longer than a
  // driver's call may wait is what is measured here.
  const run = async (body) => {
    await session.run(`window.__step = (async () => { ${body} })().then((value) => ({ value }), (e) => ({ rejected: String(e) }));
      window.__step.then((r) => { window.__stepDone = r; }); window.__stepDone = null; return null;`);
    const end = Date.now() + 600000;
    for (;;) {
      const reply = await session.run('return window.__stepDone;').catch(() => ({ value: null }));
      const done = reply.value;
      if (done && 'rejected' in done) throw new Error(done.rejected);
      if (done) return done.value;
      if (Date.now() > end) throw new Error('the page did not finish within 600 s: ' + body.slice(0, 200));
      await new Promise((r) => setTimeout(r, 200));
    }
  };
  try {
    await until(`${BIG_CARD} && document.querySelectorAll('[data-prompt-id]').length >= 50`, 120000);
    const count = sql('SELECT count(*) FROM prompts;');
    const figures = {};
    figures['editor opened'] = await run(`${FRAME}
      const start = performance.now();
      ${BIG_CARD}.querySelector('[title="Edit prompt"]').click();
      while (!document.querySelector('[data-large-content]')) await new Promise((r) => setTimeout(r, 0));
      ${FRAME}
      return performance.now() - start;`);
    figures['"Edit the content"'] = await run(`${FRAME}
      const start = performance.now();
      [...document.querySelectorAll('[data-large-content] button')].find((b) => b.textContent === 'Edit the content').click();
      for (;;) {
        // A text area holds the whole text at once; an editor that lays out only what is in view
        // is ready once it has the focus.
        const field = document.querySelector('[aria-label="Content"]');
        if (field && document.activeElement === field && (field.value === undefined || field.value.length === ${BIG})) break;
        await new Promise((r) => setTimeout(r, 0));
      }
      ${FRAME}
      return performance.now() - start;`);
    // Letters typed at the start and taken back, each as the field's own input; the save below
    // shows that the text is the one it was. The first key and the median of the four after it.
    const keys = await run(`const field = document.querySelector('[aria-label="Content"]');
      field.setSelectionRange?.(0, 0);
      const times = [];
      for (let i = 0; i < 5; i++) {
        ${FRAME}
        const start = performance.now();
        document.execCommand('insertText', false, 'x');
        ${FRAME}
        times.push(performance.now() - start);
        document.execCommand('delete');
      }
      ${FRAME}
      return times;`);
    figures['keystroke, the first'] = keys[0];
    figures['keystroke, the next ones'] = median(keys.slice(1));
    figures.save = await run(`${FRAME}
      const start = performance.now();
      document.querySelector('[data-editor-save]').click();
      while (document.querySelector('[data-editor-save]')) await new Promise((r) => setTimeout(r, 5));
      ${FRAME}
      return performance.now() - start;`);
    const stored = execFileSync('sqlite3', ['-cmd', '.timeout 5000', opened.db, "SELECT content FROM prompts WHERE title = 'Big';"],
      { encoding: 'utf8', maxBuffer: 4 * BIG });
    if (stored.slice(0, -1) !== bigText) throw new Error(`the saved text differs from the one written (${stored.length - 1} characters)`);
    if (sql('SELECT count(*) FROM prompts;') !== count) throw new Error('the number of prompts changed');
    return { figures, memory: memory(findProgram()) };
  } finally {
    await opened.stop();
  }
}

// The program's PID among this script's descendants: the process that runs PROGRAM.
function findProgram() {
  const wanted = realpathSync(program);
  return descendants(process.pid).find((pid) => {
    try {
      return readlinkSync(`/proc/${pid}/exe`) === wanted;
    } catch {
      return false;
    }
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const worst = (xs) => Math.max(...xs);
const mib = (bytes) => `${(bytes / 2 ** 20).toFixed(0)} MiB`;

const all = {};
const peaks = {};
for (let i = 0; i < runs; i++) {
  const { figures, memory: processes } = await once();
  for (const [key, ms] of Object.entries(figures)) (all[key] ??= []).push(ms);
  processes.forEach(({ name, peak, now }, k) => {
    const key = `${name} #${k}`;
    (peaks[key] ??= { peak: [], now: [] }).peak.push(peak);
    peaks[key].now.push(now);
  });
  console.log(`run ${i + 1}: ` + Object.entries(figures).map(([k, ms]) => `${k} ${ms.toFixed(0)} ms`).join(', '));
}
console.log(`${PROMPTS} prompts and one of ${BIG / 2 ** 20} MiB, ${runs} runs; the text read back unchanged after each save`);
for (const [key, xs] of Object.entries(all)) console.log(`${key}: median ${median(xs).toFixed(0)} ms, worst ${worst(xs).toFixed(0)} ms`);
for (const [key, { peak, now }] of Object.entries(peaks)) {
  console.log(`memory of ${key}: peak resident median ${mib(median(peak))}, worst ${mib(worst(peak))}; after the save ${mib(median(now))}`);
}
console.log(`load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
