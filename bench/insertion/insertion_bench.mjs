// Insertion figures on a private desktop with the real program and a GTK target (not part of the
// test run; see run.sh).
//   latency (default): from the insert_and_hide call to the whole 1 KiB text in the target, beside
//     the same call with nothing to paste (hide, focus return and the count alone).
//   --soak N: N insertions while another program copies at random moments; counts the user's
//     clipboard contents lost and the texts that arrived corrupted or twice.
//   --guard: how long the password guard takes over GTK targets: a pick into a GTK 3 text view
//     and into a GTK 4 entry (to the text in the target), and a pick over a GTK 4 password entry
//     (to its refusal).
import { join } from 'node:path';
import { existsSync, readFileSync } from 'node:fs';

import { lineMatching, startProcess, stopProcess } from '../../tests/e2e/desktop.mjs';
import { InsertionDesktop, sleep, waitUntil } from '../../tests/e2e/insertion_desktop.mjs';

const program = process.env.QV_PROGRAM;
const probe = process.env.QV_TEXT_PROBE;
const gtk4Probe = process.env.QV_GTK4_PROBE;
const args = process.argv.slice(2);
const soak = args.includes('--soak') ? Number(args[args.indexOf('--soak') + 1] || 1000) : 0;
const RESTORE_WAIT = 600;

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const figure = (name, values) => console.log(`${name}: median ${percentile(values, 50).toFixed(1)} ms, `
  + `p95 ${percentile(values, 95).toFixed(1)} ms (n=${values.length})`);

async function latency(d, runs = 40) {
  const text = 'x'.repeat(1000) + '\u00e9\u{1F600}'.repeat(4) + '\n';
  const whole = [];
  const focusAlone = [];
  for (let i = 0; i < runs; i++) {
    await d.probeCommand('clear');
    await d.showPaletteOver(d.probeWindow);
    let start = performance.now();
    await d.insertAndHide('');
    focusAlone.push(performance.now() - start);

    await d.showPaletteOver(d.probeWindow);
    start = performance.now();
    const reply = d.insertAndHide(text);
    await waitUntil(() => d.probeText() === text, 'the text', 10000, 1);
    whole.push(performance.now() - start);
    await reply;
    await sleep(RESTORE_WAIT); // let the restore finish, so the next paste does not wait for it
  }
  figure('focus return alone (insert_and_hide of nothing)', focusAlone);
  figure('insert_and_hide to the whole 1 KiB text in the target', whole);
  const extra = percentile(whole, 50) - percentile(focusAlone, 50);
  console.log(`paste beyond the focus return: ${extra.toFixed(1)} ms at the median (goal: 20 ms)`);
}

async function guardTimes(d, runs = 10) {
  const file = join(d.desktop.home, 'gtk4');
  const gtk4 = startProcess('/usr/bin/python3', [gtk4Probe, '--out', file],
    { env: d.probeEnv, stdio: ['pipe', 'pipe', 'ignore'] });
  const tell = async (line) => {
    const ready = lineMatching(gtk4.stdout, /^ready (\d+)/, 'GTK 4 window');
    if (line) gtk4.stdin.write(`${line}\n`);
    return Number((await ready)[1]);
  };
  const gtk4Window = await tell();
  const entry = () => (existsSync(`${file}.entry`) ? readFileSync(`${file}.entry`, 'utf8') : '');
  const gtk3Text = [];
  const gtk4Text = [];
  const gtk4Refusal = [];
  // A first pick each, untimed: the programs' trees come up on the bus.
  await d.pick(d.probeWindow, '');
  await tell('focus password');
  await d.pick(gtk4Window, '');
  for (let i = 0; i < runs; i++) {
    await d.probeCommand('clear');
    await d.showPaletteOver(d.probeWindow);
    let start = performance.now();
    await d.insertAndHide(`gtk 3 ${i}`);
    await waitUntil(() => d.probeText() === `gtk 3 ${i}`, 'the text in the GTK 3 view', 10000, 1);
    gtk3Text.push(performance.now() - start);
    await sleep(RESTORE_WAIT);

    await tell('focus entry');
    await d.showPaletteOver(gtk4Window);
    start = performance.now();
    await d.insertAndHide(`gtk 4 ${i}`);
    await waitUntil(() => entry().endsWith(`gtk 4 ${i}`), 'the text in the GTK 4 entry', 10000, 1);
    gtk4Text.push(performance.now() - start);
    await sleep(RESTORE_WAIT);

    await tell('focus password');
    await d.showPaletteOver(gtk4Window);
    start = performance.now();
    const reply = await d.insertAndHide('secret');
    gtk4Refusal.push(performance.now() - start);
    if (!reply.rejected) console.log(`#${i} over the GTK 4 password entry: ${JSON.stringify(reply)}`);
    await sleep(RESTORE_WAIT);
  }
  stopProcess(gtk4);
  figure('insert_and_hide to the text in a GTK 3 text view', gtk3Text);
  figure('insert_and_hide to the text in a GTK 4 entry', gtk4Text);
  figure('insert_and_hide to its refusal over a GTK 4 password entry (goal: 1 s)', gtk4Refusal);
}

async function soakRun(d, count) {
  let lost = 0;
  let damaged = 0;
  let replaced = 0;
  let userCopy = `user copy 0`;
  const owners = [await d.copyElsewhere(userCopy)];
  for (let i = 0; i < count; i++) {
    await d.probeCommand('clear');
    const text = `insertion ${i}: \u00e9 \u{1F600}\n`;
    // Another program copies at a random moment: before, during or after this insertion.
    const at = Math.random() * 500;
    const copying = sleep(at).then(async () => {
      userCopy = `user copy ${i + 1} at ${at.toFixed(0)} ms`;
      owners.push(await d.copyElsewhere(userCopy, { wait: false }));
    });
    const reply = await d.pick(d.probeWindow, text);
    await copying;
    await sleep(RESTORE_WAIT);
    await waitUntil(() => d.probeText().length > 0, 'the text', 5000).catch(() => {});
    const arrived = d.probeText();
    if (reply.value === null && arrived !== text && arrived.startsWith('user copy ')) {
      // The other program copied in the instant between the paste's write and the target's read:
      // the target pasted that copy instead, as it would from any clipboard.
      replaced++;
    } else if (reply.value !== null || arrived !== text) {
      damaged++;
      console.log(`#${i} arrived ${JSON.stringify(arrived)}, reply ${JSON.stringify(reply)}`);
    }
    const held = d.clipboardText();
    if (held !== userCopy) {
      lost++;
      console.log(`#${i} clipboard ${JSON.stringify(held)} instead of ${JSON.stringify(userCopy)}`);
    }
    while (owners.length > 3) stopProcess(owners.shift());
    if ((i + 1) % 100 === 0) {
      console.log(`${i + 1} insertions: lost ${lost}, corrupted or twice ${damaged}, replaced ${replaced}`);
    }
  }
  console.log(`soak: ${count} insertions; user clipboard contents lost: ${lost}; `
    + `texts arriving corrupted or twice: ${damaged}; `
    + `texts replaced by a copy made in the instant of the paste: ${replaced}`);
}

const d = await InsertionDesktop.start({ program, probe });
try {
  if (soak) await soakRun(d, soak);
  else if (args.includes('--guard')) await guardTimes(d);
  else await latency(d);
} finally {
  await d.stop();
}
