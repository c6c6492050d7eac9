// Insertion figures on a private desktop with the real program and real targets (not part of the
// test run; see run.sh).
//   per target (default): from the palette's Enter (the insert_and_hide call) to the text shown
//     in each target of the end-to-end tests and a few more, with where the time went, read from
//     an X timeline (qv_x_timeline: the palette's unmap, the focus, the clipboard's owner, the
//     target's requests, the keys); a target that takes over 200 ms gets the reason. Targets that
//     are not installed are named and skipped. `--runs N` picks per target (default 10),
//     `--only NAME[,NAME...]` the targets whose name contains one of them.
//   --soak N: N insertions while another program copies at random moments; counts the user's
//     clipboard contents lost and the texts that arrived corrupted or twice.
//   --guard: how long the password guard takes over GTK targets: a pick into a GTK 3 text view
//     and into a GTK 4 entry (to the text in the target), and a pick over a GTK 4 password entry
//     (to its refusal).
import { join } from 'node:path';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';

import { lineMatching, startProcess, stopProcess } from '../../tests/e2e/desktop.mjs';
import { InsertionDesktop, installed, sleep, waitUntil } from '../../tests/e2e/insertion_desktop.mjs';

const program = process.env.QV_PROGRAM;
const probe = process.env.QV_TEXT_PROBE;
const gtk4Probe = process.env.QV_GTK4_PROBE;
const timelineProgram = process.env.QV_X_TIMELINE;
const args = process.argv.slice(2);
const option = (name, fallback) => (args.includes(name) ? args[args.indexOf(name) + 1] : fallback);
const soak = args.includes('--soak') ? Number(option('--soak') || 1000) : 0;
const RESTORE_WAIT = 600;
const GOAL_MS = 200;

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const figure = (name, values) => console.log(`${name}: median ${percentile(values, 50).toFixed(1)} ms, `
  + `p95 ${percentile(values, 95).toFixed(1)} ms (n=${values.length})`);

const now = () => Number(process.hrtime.bigint()) / 1e6; // the timeline's clock

// The X timeline: every line qv_x_timeline prints, parsed, kept for the run.
async function startTimeline(d) {
  const child = startProcess(timelineProgram, [], { env: d.desktop.env, stdio: ['ignore', 'pipe', 'ignore'] });
  const mask = Number((await lineMatching(child.stdout, /^mask (0x[0-9a-f]+)/, 'the X timeline'))[1]);
  const records = [];
  let rest = '';
  child.stdout.on('data', (chunk) => {
    const lines = (rest + chunk).split('\n');
    rest = lines.pop();
    for (const line of lines) {
      const [t, client, kind, ...fields] = line.split(' ');
      records.push({ t: Number(t), client: Number(client), kind, fields });
    }
  });
  return { child, records, clientOf: (window) => (window & ~mask) >>> 0 };
}

const TEXT_TARGETS = /^(UTF8_STRING|STRING|TEXT|COMPOUND_TEXT|text\/plain.*|_VIM.*TEXT)$/;

// Where the time of one pick went, from the timeline between its Enter and its text shown.
function stages(timeline, targetWindow, enter, shown) {
  const target = timeline.clientOf(targetWindow);
  const within = timeline.records.filter((r) => r.t >= enter && r.t <= shown + 5);
  const first = (after, test) => within.find((r) => r.t >= after && test(r));
  const hidden = first(enter, (r) => r.kind === 'unmap');
  const activated = first(hidden?.t ?? enter, (r) => r.kind === 'activate');
  const focused = first(activated?.t ?? enter, (r) => r.kind === 'focus' && Number(r.fields[0]) === targetWindow)
    ?? activated;
  const written = first(focused?.t ?? enter, (r) => r.kind === 'owner' && r.client !== target);
  const saved = written && first(focused?.t ?? enter, (r) => r.kind === 'convert' && r.client === written.client);
  const keys = first(written?.t ?? enter, (r) => r.kind === 'key' && r.fields[0] === 'press');
  const fetched = keys && first(keys.t, (r) => r.kind === 'convert' && r.client === target && TEXT_TARGETS.test(r.fields[1]));
  const answered = fetched && first(fetched.t, (r) => r.kind === 'answer' && r.fields[3] === 'set'
    && timeline.clientOf(Number(r.fields[2])) === target && TEXT_TARGETS.test(r.fields[1]));
  const at = (r) => r?.t;
  const gap = (a, b) => (a !== undefined && b !== undefined ? b - a : NaN);
  const guardEnd = at(saved) ?? at(written);
  return {
    hide: gap(enter, at(hidden)),
    focus: gap(at(hidden), at(focused)),
    guard: gap(at(focused), guardEnd),
    write: gap(guardEnd, at(written)),
    lookWait: gap(at(written), at(keys)),
    targetPaste: gap(at(keys), at(fetched)),
    transfer: gap(at(fetched), at(answered)),
    display: gap(at(answered), shown),
    answered: at(answered),
  };
}

const STAGE_NAMES = {
  hide: 'the palette hidden',
  focus: 'the focus back in the target (the window manager)',
  guard: 'the password guard\u2019s look',
  write: 'saving the clipboard and writing the prompt',
  lookWait: 'the wait for the target to look at the new clipboard',
  targetPaste: 'the target\u2019s own paste: from the keys to its fetch',
  transfer: 'handing the text over',
  display: 'the target showing the text',
};
const OWN = new Set(['targetPaste', 'display']);

// A terminal runs `sh RECORDER FILE`: raw mode, every byte it reads appended to FILE.
const terminal = (launch) => ({
  async start(d, title, file) {
    const [binary, argv] = launch(title, ['sh', d.recorder, file]);
    const child = startProcess(binary, argv, { env: d.probeEnv, stdio: 'ignore' });
    return { child, ready: `${file}.ready`, read: () => (existsSync(file) ? readFileSync(file, 'utf8') : '') };
  },
});

const TARGETS = [
  { name: 'GTK 3 text view', builtin: true },
  { name: 'xterm', command: 'xterm', ...terminal((t, run) => ['xterm', ['-title', t, '-geometry', '80x10+0+0', '-u8', '-e', ...run]]) },
  { name: 'uxterm', command: 'uxterm', ...terminal((t, run) => ['uxterm', ['-title', t, '-geometry', '80x10+0+0', '-e', ...run]]) },
  { name: 'urxvt', command: 'urxvt', ...terminal((t, run) => ['urxvt', ['-title', t, '-geometry', '80x10+0+0', '-e', ...run]]) },
  { name: 'st', command: 'stterm', ...terminal((t, run) => ['stterm', ['-t', t, '-g', '80x10+0+0', '-e', ...run]]) },
  { name: 'xfce4-terminal', command: 'xfce4-terminal', ...terminal((t, run) => ['xfce4-terminal',
    ['--disable-server', '--title', t, '--dynamic-title-mode=none', '--geometry', '80x10+0+0', '-x', ...run]]) },
  { name: 'gnome-terminal', command: 'gnome-terminal', gnomeTerminal: true, ...terminal((t, run) => ['gnome-terminal',
    ['--wait', '--title', t, '--geometry', '80x10+0+0', '--', ...run]]) },
  { name: 'nano in gnome-terminal', command: 'nano', gnomeTerminal: true, ...terminal((t, run) => ['gnome-terminal',
    ['--wait', '--title', t, '--geometry', '80x10+0+0', '--', 'sh', '-c',
      `touch "$0.ready"; exec script -q -f -I "$0" -O /dev/null -c "nano -R /dev/null"`, run[2]]]) },
  { name: 'tmux in xterm', command: 'tmux', ...terminal((t, run) => ['xterm', ['-title', t, '-geometry', '80x10+0+0',
    '-e', 'tmux', '-S', `${run[2]}.tmux`, '-f', '/dev/null', 'new-session', ...run]]) },
  // Console names its window itself: it is found by its class.
  { name: 'GNOME Console', command: 'kgx', byClass: 'kgx|Console', ...terminal((t, run) => ['kgx', ['--', ...run]]) },
  { name: 'kitty, a 20 KB prompt', command: 'kitty', large: true, ...terminal((t, run) => ['kitty', ['-T', t, '-o', 'allow_remote_control=no', ...run]]) },
  { name: 'Emacs', command: 'emacs', async start(d, title, file) {
    const child = startProcess('emacs', ['-Q', '-T', title, '--geometry', '80x10+0+0', '--eval', `(progn
      (find-file ${JSON.stringify(file)})
      (add-hook 'after-change-functions (lambda (&rest _) (write-region nil nil ${JSON.stringify(file)} nil 0)) nil t)
      (write-region "" nil ${JSON.stringify(`${file}.ready`)} nil 0))`], { env: d.probeEnv, stdio: 'ignore' });
    return { child, ready: `${file}.ready`, read: () => (existsSync(file) ? readFileSync(file, 'utf8') : '') };
  } },
  { name: 'gvim', command: 'gvim', async start(d, title, file) {
    const child = startProcess('gvim', ['-f', '-geometry', '80x10+0+0', '--cmd', 'set noswapfile',
      '-c', `set title titlestring=${title}`, '-c', 'autocmd TextChanged,TextChangedI * silent write',
      '-c', `call writefile([], ${JSON.stringify(`${file}.ready`)})`, '-c', 'startinsert', file], { env: d.probeEnv, stdio: 'ignore' });
    return { child, ready: `${file}.ready`, read: () => (existsSync(file) ? readFileSync(file, 'utf8') : '') };
  } },
  // These show the text only on screen: it counts as shown when the target has it (the answer to
  // its fetch).
  { name: 'gnome-text-editor', command: 'gnome-text-editor', byAnswer: true, async start(d, title, file) {
    writeFileSync(file, '');
    const child = startProcess('gnome-text-editor', ['--standalone', '--ignore-session', file], { env: d.probeEnv, stdio: 'ignore' });
    return { child, windowName: 'qv-bench', read: () => '' };
  } },
  { name: 'l3afpad', command: 'l3afpad', byAnswer: true, async start(d, title, file) {
    writeFileSync(file, '');
    const child = startProcess('l3afpad', [file], { env: d.probeEnv, stdio: 'ignore' });
    return { child, windowName: 'qv-bench', read: () => '' };
  } },
];

function windowOfClass(d, pattern) {
  try {
    return Number(d.x11('xdotool', ['search', '--onlyvisible', '--class', pattern]).trim().split('\n')[0]) || 0;
  } catch {
    return 0;
  }
}

async function perTarget(d, runs) {
  const timeline = await startTimeline(d);
  d.recorder = join(d.desktop.home, 'record.sh');
  writeFileSync(d.recorder, ': > "$1"\nstty raw -echo\ntouch "$1.ready"\nexec cat >> "$1"\n');
  const only = option('--only');
  const missing = [];
  let started = 0;
  let server;
  for (const target of TARGETS) {
    if (only && !only.split(',').some((part) => target.name.includes(part))) continue;
    if (target.command && !installed(target.command)) { missing.push(target.name); continue; }
    if (target.gnomeTerminal && !server) {
      server = startProcess('/usr/libexec/gnome-terminal-server', [],
        { env: { ...d.probeEnv, GSETTINGS_BACKEND: 'memory' }, stdio: 'ignore' });
      d.x11('gdbus', ['wait', '--session', '--timeout', '30', 'org.gnome.Terminal']);
    }
    let window = d.probeWindow;
    let running;
    let read = () => d.probeText();
    if (!target.builtin) {
      const title = `qv-bench-${++started}`;
      const file = join(d.desktop.home, `${title}.txt`);
      running = await target.start(d, title, file);
      const name = running.windowName ? `${title}\\.txt` : `^${title}$`;
      window = 0;
      try {
        await waitUntil(() => {
          window = window || (target.byClass ? windowOfClass(d, target.byClass) : d.windowNamed(name));
          return window > 0 && (!running.ready || existsSync(running.ready));
        }, `${target.name}'s window, ready`, 60000);
      } catch (error) {
        console.log(`${target.name}: not measured, ${error.message}`);
        stopProcess(running.child);
        continue;
      }
      read = running.read;
      await sleep(1000); // let it settle: a first draw, a first look at the bus
    }
    const figures = [];
    let firstPick;
    const calls = [];
    const breakdown = [];
    for (let i = 0; i < runs + 1; i++) {
      if (target.builtin) await d.probeCommand('clear');
      const body = `pick ${i}: accents \u00e9\u00e8 emoji \u{1F600} end`;
      const text = target.large ? `${body} ${'x'.repeat(20 * 1024)}` : body;
      const before = read();
      await d.showPaletteOver(window);
      const enter = now();
      const reply = d.insertAndHide(text);
      let shown;
      if (target.byAnswer) {
        await reply;
        const s = stages(timeline, window, enter, now());
        shown = s.answered;
      } else {
        try {
          await waitUntil(() => read().length > before.length && read().includes(text.slice(-12)), `the text in ${target.name}`, 20000, 1);
          shown = now();
        } catch (error) {
          console.log(`${target.name} #${i}: ${error.message}`);
        }
      }
      const replied = await reply;
      const call = now() - enter;
      if (replied.rejected) { console.log(`${target.name} #${i}: ${replied.rejected}`); }
      await sleep(50); // the timeline's last lines
      if (i === 0 && shown !== undefined) firstPick = shown - enter;
      if (i > 0 && shown !== undefined) { // the first pick is a warm-up, shown on its own
        figures.push(shown - enter);
        calls.push(call);
        breakdown.push(stages(timeline, window, enter, shown));
      }
      await sleep(RESTORE_WAIT);
    }
    report(target.name, figures, calls, breakdown, target.byAnswer, firstPick);
    if (running) stopProcess(running.child);
  }
  if (server) stopProcess(server);
  stopProcess(timeline.child);
  if (missing.length) console.log(`not installed here, not measured: ${missing.join(', ')}`);
}

function report(name, figures, calls, breakdown, byAnswer, firstPick) {
  if (!figures.length) { console.log(`${name}: no pick arrived`); return; }
  const median = percentile(figures, 50);
  const parts = Object.keys(STAGE_NAMES).map((key) => {
    const values = breakdown.map((b) => b[key]).filter((v) => !Number.isNaN(v));
    return { key, ms: values.length ? percentile(values, 50) : NaN };
  });
  console.log(`${name}: Enter to the text ${byAnswer ? 'in the target' : 'shown'}: median ${median.toFixed(0)} ms, `
    + `p95 ${percentile(figures, 95).toFixed(0)} ms (n=${figures.length}), the call ${percentile(calls, 50).toFixed(0)} ms, `
    + `the first pick ${firstPick === undefined ? '-' : firstPick.toFixed(0)} ms; `
    + parts.filter((p) => !Number.isNaN(p.ms)).map((p) => `${p.key} ${p.ms.toFixed(0)}`).join(', '));
  if (median <= GOAL_MS) return;
  const known = parts.filter((p) => !Number.isNaN(p.ms));
  const own = known.filter((p) => OWN.has(p.key)).reduce((sum, p) => sum + p.ms, 0);
  const largest = known.reduce((a, b) => (b.ms > a.ms ? b : a));
  const reason = median - own <= GOAL_MS
    ? `the target's own paste (${own.toFixed(0)} ms from the keys to the text shown)`
    : `${STAGE_NAMES[largest.key]} (${largest.ms.toFixed(0)} ms at the median)`;
  console.log(`  over ${GOAL_MS} ms: ${reason}`);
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
  else await perTarget(d, Number(option('--runs', 10)));
} finally {
  await d.stop();
}
