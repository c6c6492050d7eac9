// Launch time and memory of the program beside a bare GTK program with two web views on the same
// pages. Each is launched by WebKitWebDriver on a private desktop; "launch to first call" runs from
// the session request to the main page's first answered command (the bare program's bridge
// answers in the page itself), so both include the same driver overhead. Both pages show the same
// three prompts. Memory is the PSS of the process and all its descendants (the web and network
// processes), 3 s after that.
// The two programs' runs alternate, and the medians are printed with the program's ratios.
//
//   bench/startup/run.sh [runs]
// builds both and runs: node bench/startup/launch_memory.mjs PROGRAM BARE_WEBVIEWS [runs]
import { readFileSync, readdirSync } from 'node:fs';

import { programPids, startDesktop, startDriver } from '../../tests/e2e/desktop.mjs';
import { CALL, Session } from '../../tests/e2e/webdriver.mjs';

const [program, bare, runsText = '3'] = process.argv.slice(2);
if (!program || !bare) {
  console.error('usage: launch_memory.mjs PROGRAM BARE_WEBVIEWS [RUNS]');
  process.exit(2);
}
const runs = Number(runsText);

function descendants(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) {
    try {
      for (const task of readdirSync(`/proc/${all[i]}/task`)) {
        const text = readFileSync(`/proc/${all[i]}/task/${task}/children`, 'utf8').trim();
        if (text) all.push(...text.split(/\s+/).map(Number));
      }
    } catch { /* gone */ }
  }
  return all;
}

function pssKiB(pid) {
  let total = 0;
  for (const p of descendants(pid)) {
    try {
      const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${p}/smaps_rollup`, 'utf8'));
      if (match) total += Number(match[1]);
    } catch { /* gone */ }
  }
  return total;
}

async function measure(driver, browserName, binary, firstCall) {
  const started = process.hrtime.bigint();
  const session = await Session.create(driver.base, { browserName, binary });
  let main;
  for (const handle of await session.handles()) {
    await session.switchTo(handle);
    if ((await session.url()).endsWith('/index.html')) main = handle;
  }
  await session.switchTo(main);
  const answer = await session.run(firstCall);
  const ms = Number(process.hrtime.bigint() - started) / 1e6;
  if (answer.rejected !== undefined) throw new Error(`first call failed: ${answer.rejected}`);
  await new Promise((r) => setTimeout(r, 3000));
  const pid = programPids(driver.pid)[0];
  const kib = pssKiB(pid);
  await session.close();
  return { ms, kib };
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const desktop = await startDesktop();
try {
  const driver = await startDriver(desktop.env);
  const rows = [
    ['quorvinel', program, CALL + 'return call("init_app");'],
    ['bare-webviews', bare, CALL + 'return call("init_app");'],
  ];
  const samples = rows.map(() => []);
  for (let i = 0; i < runs; i++) {
    // Alternating, and in turn which side goes first, so a slow spell falls on both.
    for (let k = 0; k < rows.length; k++) {
      const r = (k + i) % rows.length;
      const [name, binary, firstCall] = rows[r];
      samples[r].push(await measure(driver, name, binary, firstCall));
    }
  }
  const medians = samples.map((s) => ({ ms: median(s.map((x) => x.ms)), kib: median(s.map((x) => x.kib)) }));
  rows.forEach(([name], r) => {
    const { ms, kib } = medians[r];
    console.log(`${name.padEnd(14)} launch to first call ${ms.toFixed(0).padStart(6)} ms   PSS ${(kib / 1024).toFixed(1).padStart(7)} MiB   (median of ${runs})`);
  });
  console.log(`ratios         launch to first call ${(medians[0].ms / medians[1].ms).toFixed(2)}x   PSS ${(medians[0].kib / medians[1].kib).toFixed(2)}x`);
} finally {
  desktop.stop();
}
