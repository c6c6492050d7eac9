// Press to palette, measured on screen: an XTest press of Ctrl+Shift+Space over another
// application, then the palette's pixels below its search field read every millisecond until they
// show what they settle at. Beside it, interleaved press by press, a bare client that grabs
// Ctrl+Shift+F12 and maps a window of its own, read the same way (the floor). With 1,000, 10,000
// and 100,000 prompts:
//   unchanged library: press to the palette painted with its current list, and the CPU time of
//     the program's whole process tree from the press until it is quiet again, less its use at
//     rest with the palette open (measured once per size, on a palette open for some seconds: a
//     focused text field keeps the engines ticking for as long as it is shown, a cost per second
//     open, not per press, printed on its own line);
//   changed library (a title written straight into the library before the press): press to the
//     reloaded list on screen.
// Prints medians, 90th percentiles and the ratios to the floor, with the load average.
//
// Then, for each kind of press, where its CPU went: the threads that used most, by process and
// thread name, as seconds per press.
//
//   bench/hotkey/run.sh [presses [sizes]]      (builds release copies, then runs this script)
//   node bench/hotkey/press_to_palette.mjs PROGRAM PRESS_PROBE BARE_GRAB [presses [sizes]]
// `sizes` is a comma-separated list of library sizes (default 1000,10000,100000).
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

import { cpuSeconds, cpuUntilQuiet, idleRate } from '../common/process_tree.mjs';
import { threadShares, threadTicks } from './thread_cpu.mjs';
import { programPids, startDesktop, startDriver, track } from '../../tests/e2e/desktop.mjs';
import { Session } from '../../tests/e2e/webdriver.mjs';
import { until, x11Tools } from '../../tests/e2e/x11_tools.mjs';

const [program, probe, bareGrab, pressesText = '15', sizesText = '1000,10000,100000'] = process.argv.slice(2);
if (!program || !probe || !bareGrab) {
  console.error('usage: press_to_palette.mjs PROGRAM PRESS_PROBE BARE_GRAB [PRESSES [SIZES]]');
  process.exit(2);
}
const presses = Number(pressesText);
const SIZES = sizesText.split(',').map(Number);
const TOP_THREADS = 8;
const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');

const sorted = (samples) => [...samples].sort((a, b) => a - b);
const median = (samples) => sorted(samples)[Math.floor(samples.length / 2)];
const p90 = (samples) => sorted(samples)[Math.min(samples.length - 1, Math.floor(0.9 * samples.length))];
const figure = (samples, unit = 'ms', digits = 1) =>
  `median ${median(samples).toFixed(digits)} ${unit}, p90 ${p90(samples).toFixed(digits)} ${unit}`;

const desktop = await startDesktop();
const tools = x11Tools(desktop.env);
const stamp = (text, name) => Number(new RegExp(`^${name} ([\\d.]+)$`, 'm').exec(text)?.[1]);
// Press `keys` and read `window` from row `top`: milliseconds to the settled pixels.
const pressAndRead = (keys, window, top) => {
  const text = execFileSync(probe, [...keys, String(window), String(top)], { env: desktop.env, encoding: 'utf8' });
  if (/TIMEOUT/.test(text)) throw new Error(`${keys.join('+')}: the window did not settle`);
  return stamp(text, 'T1') - stamp(text, 'T0');
};

try {
  track(spawn('xmessage', ['-title', 'foreign window', 'foreign window'], { env: desktop.env, stdio: 'ignore' }), 'xmessage');
  const foreign = await until(() => tools.windowOf('foreign window'), 'foreign window');
  // The pointer rests in a corner, away from where the palette opens: a row under it would
  // fade in its hover colour whenever the list changes, which is not the list arriving.
  tools.x('xdotool', 'mousemove', '0', '0');
  const bare = track(spawn(bareGrab, [], { env: desktop.env, stdio: ['ignore', 'pipe', 'inherit'] }), 'bare grab');
  let bareText = '';
  bare.stdout.setEncoding('utf8');
  bare.stdout.on('data', (chunk) => { bareText += chunk; });
  const bareWindow = await until(() => Number(/^WINDOW (0x[0-9a-f]+)$/m.exec(bareText)?.[1]), 'bare grab');

  const driver = await startDriver(desktop.env);
  const session = await Session.create(driver.base, { browserName: 'quorvinel', binary: program });
  const handle = await session.handlesByLabel();
  const inPage = (label, body) => session.callIn(handle[label], body);
  await inPage('main', 'return call("register_hotkey");');
  const palette = await until(() => tools.windowOf('Quick Prompt Palette'), 'palette window');
  const tree = programPids(driver.pid)[0];
  // The rows below the search field, whose caret blinks.
  const top = Math.ceil(await inPage('palette', `return document.querySelector('.search-input').getBoundingClientRect().bottom;`)) + 2;
  const db = join(desktop.env.LOCALAPPDATA, 'quorvinel', 'prompts.db');
  const sql = (text) => execFileSync('sqlite3', ['-cmd', '.timeout 5000', db, text]);
  const series = (from, to) => `WITH RECURSIVE n(v) AS (SELECT ${from} UNION ALL SELECT v + 1 FROM n WHERE v < ${to})`;
  sql(`${series(0, 49)} INSERT INTO tags (name) SELECT 't' || v FROM n;`);

  // Escape in the palette hides it, with no call into a page from here.
  const hide = async () => {
    tools.x('xdotool', 'key', 'Escape');
    await until(() => !tools.viewable(palette), 'palette hidden');
  };
  const bareOnce = async () => {
    tools.x('xdotool', 'windowactivate', '--sync', String(foreign));
    const ms = pressAndRead(['ctrl+shift', 'F12'], bareWindow, 0);
    tools.x('xdotool', 'windowunmap', '--sync', String(bareWindow));
    return ms;
  };
  let openIdle = 0;
  // Seconds each thread used over the presses of one kind, summed (by process and thread name).
  const addShares = (sums, shares) => {
    for (const [name, seconds] of shares) sums.set(name, (sums.get(name) ?? 0) + seconds);
  };
  const oursOnce = async (change, threadSums) => {
    if (change) sql(change);
    tools.x('xdotool', 'windowactivate', '--sync', String(foreign));
    await until(() => tools.activeWindow() === foreign, 'foreign window active');
    const idle = await idleRate(tree);
    const fromMs = Date.now();
    const before = cpuSeconds(tree);
    const threadsBefore = threadTicks(tree);
    const ms = pressAndRead(['ctrl+shift', 'space'], palette, top);
    const cpu = await cpuUntilQuiet(tree, before, { idle: Math.max(idle, openIdle), fromMs });
    if (threadSums) addShares(threadSums, threadShares(threadsBefore, threadTicks(tree)));
    await hide();
    return { ms, cpu, idle };
  };
  const printThreads = (what, sums) => {
    console.log(`  CPU per ${what} press by thread (seconds per press, with the rest rate):`);
    for (const [name, seconds] of [...sums].sort((a, b) => b[1] - a[1]).slice(0, TOP_THREADS)) {
      console.log(`    ${(seconds / presses).toFixed(3)}  ${name}`);
    }
  };
  // The tree's rate at rest with the palette open: opened, left for five seconds, then read over
  // three seconds, the quietest of them: a burst of work in one of them is not the rate at rest
  // (it would be taken off every press).
  const openRate = async () => {
    tools.x('xdotool', 'windowactivate', '--sync', String(foreign));
    pressAndRead(['ctrl+shift', 'space'], palette, top);
    await new Promise((r) => setTimeout(r, 5000));
    const rates = [];
    for (let i = 0; i < 3; i++) rates.push(await idleRate(tree, 1000));
    await hide();
    return Math.min(...rates);
  };

  let filled = 0;
  let marker = 0;
  const results = [];
  for (const size of SIZES) {
    sql(`BEGIN;
      ${series(filled, size - 1)} INSERT INTO prompts (id, title, content, category, created_at, updated_at)
        SELECT printf('bench-%06d', v), 'Prompt number ' || v, substr(replace(hex(randomblob(200)), 'A', ' '), 1, 400),
          'Category ' || (v % 10), '2026-01-01T00:00:00+00:00',
          printf('2026-01-01T%02d:%02d:%02d+00:00', v / 3600 % 24, v / 60 % 60, v % 60) FROM n;
      ${series(filled, size - 1)} INSERT INTO prompt_tags (prompt_id, tag_name)
        SELECT printf('bench-%06d', v), 't' || (v % 50) FROM n
        UNION ALL SELECT printf('bench-%06d', v), 't' || ((v * 7 + 1) % 50) FROM n;
      COMMIT;`);
    filled = size;
    await oursOnce(null);  // the first press after the fill reloads the grown library
    openIdle = 0;
    openIdle = await openRate();
    const floor = [], unchanged = [], cpu = [], idle = [], changed = [], changeFloor = [];
    const unchangedThreads = new Map(), changedThreads = new Map();
    for (let i = 0; i < presses; i++) {
      floor.push(await bareOnce());
      const still = await oursOnce(null, unchangedThreads);
      unchanged.push(still.ms);
      cpu.push(still.cpu);
      idle.push(still.idle);
      changeFloor.push(await bareOnce());
      marker++;
      changed.push((await oursOnce(`UPDATE prompts SET title = 'Marker ${marker}',
        updated_at = printf('2027-01-01T%02d:%02d:00+00:00', ${marker} / 60, ${marker} % 60) WHERE id = 'bench-000000';`,
        changedThreads)).ms);
    }
    results.push({ size, floor: [...floor, ...changeFloor], unchanged, cpu, changed });
    console.log(`${size} prompts (load average ${loadAverage()}):`);
    console.log(`  bare grab mapping a window:        ${figure([...floor, ...changeFloor])}`);
    console.log(`  press to palette, unchanged:       ${figure(unchanged)}   ${(median(unchanged) / median(floor)).toFixed(2)}x the bare grab (goal 2x)`);
    console.log(`  CPU per unchanged press, tree:     ${figure(cpu, 's', 3)} above the tree's rate at rest with the palette open   (goal 0.25 s at 10,000)`);
    console.log(`  tree at rest:                      ${median(idle).toFixed(3)} s/s hidden, ${openIdle.toFixed(3)} s/s with the palette open`);
    console.log(`  press to reloaded list, changed:   ${figure(changed)}   ${(median(changed) / median(changeFloor)).toFixed(2)}x the bare grab (goal 100 ms at 10,000)`);
    console.log(`  CPU of each unchanged press, in order: ${cpu.map((s) => s.toFixed(2)).join(' ')} s`);
    printThreads('unchanged', unchangedThreads);
    printThreads('changed', changedThreads);
  }
  await session.close();
} finally {
  desktop.stop();
}
