// Start-up and memory of the program beside a bare GTK program that loads one local page in one
// web view and calls the native side once (bare_page.cpp), both started directly on a private
// desktop. "Start-up to the first call" runs from the start of the process to the main page's
// first command reaching the native side ("=== init_app command called ===" on the program's
// output, "CALLED" on the bare one's). Memory is the whole process tree (the program, its web and
// network processes) counted as if it ran alone, every resident page once (bench/common/
// process_tree.mjs), once both pages have loaded the library and the tree is quiet. With 1,000,
// 10,000 and 100,000 prompts; the two programs' runs alternate. Prints the medians, the ratios to
// the bare program and the growth of the program's memory from 1,000 to 100,000 prompts over the
// bytes of the list it holds (the list_prompts reply), with the load average, and how much of that
// growth each process of the tree holds on its own. Given a baseline build of the program (another
// checkout's), it runs in turn with the two and prints its figures and growth too.
//
//   bench/startup/run.sh [runs [baseline program]]
// builds all and runs: node bench/startup/launch_memory.mjs PROGRAM BARE_PAGE QV_CALL [runs [BASELINE]]
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { aloneMemory, cpuSeconds, cpuUntilQuiet } from '../common/process_tree.mjs';
import { killTree, startDesktop, track } from '../../tests/e2e/desktop.mjs';

const [program, bare, qvCall, runsText = '3', baseline] = process.argv.slice(2);
if (!program || !bare || !qvCall) {
  console.error('usage: launch_memory.mjs PROGRAM BARE_PAGE QV_CALL [RUNS [BASELINE]]');
  process.exit(2);
}
// The builds of the program measured: this one, and the baseline when given.
const programs = [{ name: 'program', binary: program }, ...(baseline ? [{ name: 'baseline', binary: baseline }] : [])];
const runs = Number(runsText);
const SIZES = [1000, 10000, 100000];
const loadAverage = () => readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const MiB = (bytes) => (bytes / 2 ** 20).toFixed(1);

// A data folder whose library holds `size` prompts; returns it with the list_prompts reply's size.
function library(home, size) {
  const folder = join(home, `library-${size}`);
  mkdirSync(join(folder, 'quorvinel'), { recursive: true });
  const db = join(folder, 'quorvinel', 'prompts.db');
  execFileSync(qvCall, ['--db', db], { input: '{"cmd": "init_app"}\n' });
  const series = `WITH RECURSIVE n(v) AS (SELECT 0 UNION ALL SELECT v + 1 FROM n WHERE v < ${size - 1})`;
  execFileSync('sqlite3', [db, `DELETE FROM prompts; BEGIN;
    WITH RECURSIVE n(v) AS (SELECT 0 UNION ALL SELECT v + 1 FROM n WHERE v < 49) INSERT OR IGNORE INTO tags (name) SELECT 't' || v FROM n;
    ${series} INSERT INTO prompts (id, title, content, category, created_at, updated_at)
      SELECT printf('bench-%06d', v), 'Prompt number ' || v, substr(replace(hex(randomblob(200)), 'A', ' '), 1, 400),
        'Category ' || (v % 10), '2026-01-01T00:00:00+00:00',
        printf('2026-01-01T%02d:%02d:%02d+00:00', v / 3600 % 24, v / 60 % 60, v % 60) FROM n;
    ${series} INSERT INTO prompt_tags (prompt_id, tag_name) SELECT printf('bench-%06d', v), 't' || (v % 50) FROM n;
    COMMIT; PRAGMA wal_checkpoint(TRUNCATE);`]);
  const reply = execFileSync(qvCall, ['--db', db], { input: '{"cmd": "list_prompts"}\n', maxBuffer: 1 << 30 })
    .toString('latin1').split('\n').find((line) => line.startsWith('@reply ok '));
  return { folder, listBytes: reply.length - '@reply ok '.length };
}

// Each process's own bytes under its name, numbered in start order where a name repeats (the
// two web processes).
function byRole(processes) {
  const seen = new Map();
  const roles = {};
  for (const { name, bytes } of processes) {
    const n = (seen.get(name) ?? 0) + 1;
    seen.set(name, n);
    roles[n === 1 ? name : `${name} ${n}`] = bytes;
  }
  return roles;
}

// Starts `binary`, waits for `firstCall` on its output and then for `loaded` lines (counted), lets
// the tree fall quiet and measures it; stops it by its PID.
async function measure(env, binary, firstCall, loaded, loadedCount) {
  const started = process.hrtime.bigint();
  const child = track(spawn(binary, [], { env, stdio: ['ignore', 'pipe', 'ignore'] }), binary);
  let text = '';
  let calledMs = null;
  child.stdout.setEncoding('utf8');
  const done = new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${binary}: not loaded within 120 s`)), 120000);
    child.stdout.on('data', (chunk) => {
      text += chunk;
      if (calledMs === null && firstCall.test(text)) calledMs = Number(process.hrtime.bigint() - started) / 1e6;
      if (calledMs !== null && (text.match(loaded) || []).length >= loadedCount) {
        clearTimeout(timer);
        resolve();
      }
    });
  });
  await done;
  await cpuUntilQuiet(child.pid, cpuSeconds(child.pid), { limitMs: 30000 });
  const { bytes, processes } = aloneMemory(child.pid);
  killTree(child.pid, 'SIGKILL');
  await new Promise((r) => child.exitCode !== null ? r() : child.on('exit', r));
  return { ms: calledMs, bytes, processes: byRole(processes) };
}

const desktop = await startDesktop();
try {
  const libraries = SIZES.map((size) => ({ size, ...library(desktop.home, size) }));
  const rows = [];
  for (const { size, folder, listBytes } of libraries) {
    const env = { ...desktop.env, LOCALAPPDATA: folder };
    const ours = programs.map(() => []), bareRuns = [];
    for (let i = 0; i < runs; i++) {
      // Alternating, and in turn which side goes first, so a slow spell falls on all.
      const turns = [
        ...programs.map(({ binary }, k) => async () => ours[k].push(await measure(env, binary, /=== init_app command called ===/, /=== list_prompts completed with \d+ prompts ===/g, 2))),
        async () => bareRuns.push(await measure(env, bare, /^CALLED$/m, /^CALLED$/gm, 1)),
      ];
      for (let k = 0; k < turns.length; k++) await turns[(k + i) % turns.length]();
    }
    const bareMs = median(bareRuns.map((r) => r.ms));
    const bareBytes = median(bareRuns.map((r) => r.bytes));
    const row = {
      size,
      listBytes,
      of: ours.map((measured) => ({
        ms: median(measured.map((r) => r.ms)),
        bytes: median(measured.map((r) => r.bytes)),
        roles: Object.fromEntries(Object.keys(measured[0].processes).map((role) => [role, median(measured.map((r) => r.processes[role] ?? 0))])),
      })),
    };
    rows.push(row);
    console.log(`${size} prompts (list ${MiB(listBytes)} MiB; load average ${loadAverage()}; median of ${runs}):`);
    programs.forEach(({ name }, k) => {
      const { ms, bytes } = row.of[k];
      console.log(`  start-up to first call: ${name} ${ms.toFixed(0)} ms, bare page ${bareMs.toFixed(0)} ms: ${(ms / bareMs).toFixed(2)}x (goal 1.5x)`);
      console.log(`  memory as if alone:     ${name} ${MiB(bytes)} MiB, bare page ${MiB(bareBytes)} MiB: ${(bytes / bareBytes).toFixed(2)}x`);
      console.log(`    each process's own:   ${Object.entries(row.of[k].roles).map(([role, own]) => `${role} ${MiB(own)}`).join(', ')} MiB`);
    });
  }
  const [first, , last] = rows;
  const listGrowth = last.listBytes - first.listBytes;
  const growths = programs.map(({ name }, k) => {
    const growth = last.of[k].bytes - first.of[k].bytes;
    console.log(`${name}: growth from ${first.size} to ${last.size} prompts: ${MiB(growth)} MiB for ${MiB(listGrowth)} MiB of list: ${(growth / listGrowth).toFixed(2)}x the list (goal 3x)`);
    // Where it went: each process's own pages (those no other process of the tree maps).
    for (const role of Object.keys(last.of[k].roles)) {
      const from = first.of[k].roles[role] ?? 0;
      const to = last.of[k].roles[role];
      console.log(`  ${role.padEnd(20)} ${MiB(from).padStart(7)} -> ${MiB(to).padStart(7)} MiB own: ${((to - from) / listGrowth).toFixed(2)}x the list`);
    }
    return growth;
  });
  if (growths.length === 2) console.log(`growth against the baseline's: ${(growths[0] / growths[1]).toFixed(2)}x`);
} finally {
  desktop.stop();
}
