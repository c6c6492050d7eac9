// Palette figures on a private desktop with the real program (not part of the test run; see
// run.sh), with 1,000 and with 10,000 prompts in the library:
//   press to palette: from an XTest press of Ctrl+Shift+Space over another application to the
//     first frame after the palette is shown with the focus in its search field and its list
//     painted, and to the first frame with the reloaded list (a marker title written straight into
//     the library before each press, so no event tells the page ahead of the press); beside it the
//     list_prompts round trip alone, as the page sees it;
//   keystroke: from an XTest key press in the search field to the first frame after the list
//     narrowed.
// Goals: 50 ms at 1,000 prompts and 100 ms at 10,000 for the press (median), 16 ms a keystroke.
//
//   node bench/palette/palette_bench.mjs PROGRAM PRESS_PROBE [presses]
import { execFileSync, spawn } from 'node:child_process';
import { join } from 'node:path';

import { startDesktop, startDriver, track } from '../../tests/e2e/desktop.mjs';
import { Session } from '../../tests/e2e/webdriver.mjs';
import { sleep, until, x11Tools } from '../../tests/e2e/x11_tools.mjs';

const [program, probe, pressesText = '30'] = process.argv.slice(2);
if (!program || !probe) {
  console.error('usage: palette_bench.mjs PROGRAM PRESS_PROBE [PRESSES]');
  process.exit(2);
}
const presses = Number(pressesText);
const SIZES = [1000, 10000];
const GOALS = { 1000: 50, 10000: 100 };
const WORDS = ['alpha', 'bravo', 'zulu', 'delta', 'echo', 'foxtrot', 'golf', 'hotel'];

// The CLOCK_MONOTONIC time of the probe's stamps on the page's clock (milliseconds since the epoch).
const monotonicToEpoch = () => Date.now() - Number(process.hrtime.bigint()) / 1e6;

function summary(name, samples, goal = null) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const median = at(0.5);
  console.log(`${name}: median ${median.toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms, worst ${sorted.at(-1).toFixed(1)} ms `
    + `(n=${sorted.length}${goal === null ? '' : `; goal ${goal} ms: ${median <= goal ? 'met' : 'missed'}`})`);
}

// In the palette page: notes in window.__at[name] the time of the first frame at which each
// condition holds (function bodies over `first`, the first row's title, and `field`, the search
// field); the time is taken in a task after the frame's callbacks, once the frame is painted.
const watch = (conditions) => `
  window.__at = {};
  const field = document.querySelector('.search-input');
  const pending = new Map(Object.entries({ ${Object.entries(conditions).map(([name, test]) => `${name}: (first) => ${test}`).join(', ')} }));
  const frame = () => {
    const first = document.querySelector('.prompt-item .prompt-title')?.textContent;
    for (const [name, holds] of pending) {
      if (!holds(first)) continue;
      pending.delete(name);
      setTimeout(() => { window.__at[name] = Date.now(); }, 0);
    }
    if (pending.size) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  return null;`;

const desktop = await startDesktop();
const tools = x11Tools(desktop.env);
try {
  track(spawn('xmessage', ['-title', 'foreign window', 'foreign window'], { env: desktop.env, stdio: 'ignore' }), 'xmessage');
  const foreign = await until(() => tools.windowOf('foreign window'), 'foreign window');
  const driver = await startDriver(desktop.env);
  const session = await Session.create(driver.base, { browserName: 'quorvinel', binary: program });
  const handle = await session.handlesByLabel();
  const inPage = (label, body) => session.callIn(handle[label], body);
  await inPage('main', 'return call("register_hotkey");');
  const palette = await until(() => tools.windowOf('Quick Prompt Palette'), 'palette window');
  const db = join(desktop.env.LOCALAPPDATA, 'quorvinel', 'prompts.db');
  const sql = (text) => execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, text]);
  const press = (keys) => {
    const text = execFileSync(probe, keys, { env: desktop.env, encoding: 'utf8' });
    return Number(/^T0 ([\d.]+)$/m.exec(text)[1]) + monotonicToEpoch();
  };
  // The times noted by `watch`, once all are there; polled slowly, so the polls themselves take
  // little of the page's time.
  const noted = async (count) => until(async () => {
    await sleep(150);
    const at = await inPage('palette', 'return window.__at;');
    return Object.keys(at).length === count && at;
  }, 'painted', 5000);

  // Rows numbered from..to, as the table `n` of one statement.
  const series = (from, to) => `WITH RECURSIVE n(value) AS (SELECT ${from} UNION ALL SELECT value + 1 FROM n WHERE value < ${to})`;
  sql(`${series(0, 49)} INSERT INTO tags (name) SELECT 't' || value FROM n;`);
  const words = JSON.stringify(WORDS);
  let filled = 0;
  let marker = 0;
  for (const size of SIZES) {
    // The rows are like a real library's: a title of a few words, about 300 bytes of text, two tags.
    sql(`BEGIN;
      ${series(filled, size - 1)} INSERT INTO prompts (id, title, content, category, created_at, updated_at)
        SELECT printf('bench-%05d', value), 'Prompt ' || value || ' ' || json_extract('${words}', '$[' || (value % 8) || ']'),
          'Body of prompt ' || value || ': ' || substr(replace(hex(randomblob(150)), 'A', ' '), 1, 280), 'Cat ' || (value % 10),
          '2026-01-01T00:00:00+00:00', printf('2026-01-01T%02d:%02d:%02d+00:00', value / 3600 % 24, value / 60 % 60, value % 60)
        FROM n;
      ${series(filled, size - 1)} INSERT INTO prompt_tags (prompt_id, tag_name)
        SELECT printf('bench-%05d', value), 't' || (value % 50) FROM n
        UNION ALL SELECT printf('bench-%05d', value), 't' || ((value * 7 + 1) % 50) FROM n;
      COMMIT;`);
    filled = size;

    const shown = [];
    const opened = [];
    for (let i = 0; i < presses; i++) {
      marker++;
      sql(`UPDATE prompts SET title = 'Marker ${marker}', updated_at = printf('2027-01-01T%02d:%02d:00+00:00', ${marker} / 60, ${marker} % 60)
        WHERE id = 'bench-00000';`);
      tools.x('xdotool', 'windowactivate', '--sync', String(foreign));
      await until(() => tools.activeWindow() === foreign, 'foreign window active');
      const ready = `document.visibilityState === 'visible' && document.hasFocus() && document.activeElement === field &&
        field.value === ''`;
      await inPage('palette', watch({ shown: `${ready} && first !== undefined`, loaded: `${ready} && first === 'Marker ${marker}'` }));
      const t0 = press(['ctrl+shift', 'space']);
      const at = await noted(2);
      shown.push(at.shown - t0);
      opened.push(at.loaded - t0);
      if (i < presses - 1) {
        await inPage('main', 'return call("hide_palette");');
        await until(() => !tools.viewable(palette), 'palette hidden');
      }
    }
    summary(`press to palette shown, focused, its list painted, ${size} prompts`, shown, GOALS[size]);
    summary(`press to palette shown, focused, the reloaded list painted, ${size} prompts`, opened, GOALS[size]);
    const trips = [];
    for (let i = 0; i < 10; i++) {
      trips.push(await inPage('palette', `const t = performance.now();
        await window.__QV_BRIDGE__.call('list_prompts', {});
        return performance.now() - t;`));
    }
    summary(`list_prompts round trip from the page alone, ${size} prompts`, trips);

    // The palette is open and focused: "z" narrows the list to the prompts with "zulu" (the marker
    // has none), BackSpace brings the whole list back.
    const narrowed = [];
    for (let i = 0; i < presses; i++) {
      await inPage('palette', watch({ narrowed: `field.value === 'z' && first !== 'Marker ${marker}'` }));
      const t0 = press(['', 'z']);
      narrowed.push((await noted(1)).narrowed - t0);
      await inPage('palette', watch({ whole: `field.value === '' && first === 'Marker ${marker}'` }));
      press(['', 'BackSpace']);
      await noted(1);
    }
    summary(`keystroke to narrowed list, ${size} prompts`, narrowed, 16);
    await inPage('main', 'return call("hide_palette");');
    await until(() => !tools.viewable(palette), 'palette hidden');
  }
  await session.close();
} finally {
  desktop.stop();
}
