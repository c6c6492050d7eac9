// The password guard with the real accessibility bus, on a busy machine: a crowded GTK window
// (400 buttons beside its text view and password entry) shares one processor with busy processes,
// so it is slow to say what has its focus. A pick over its password entry is refused and told,
// whether the answer came in time or not; its text view and a terminal, which is not on the
// accessibility bus at all, still get their text.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { existsSync, readFileSync } from 'node:fs';

import { lineMatching, startProcess, stopProcess } from './desktop.mjs';
import { InsertionDesktop, sleep, waitUntil } from './insertion_desktop.mjs';

const program = process.env.QV_PROGRAM;
const probe = process.env.QV_TEXT_PROBE;
const notifications = process.env.QV_NOTIFICATION_PROBE;
const RESTORE_WAIT = 800; // past the 300 ms restore delay, for checks that nothing happened
const SLOW = 60000; // a bound for what a starved program does
const REFUSALS = [
  'Failed to insert text: Password field detected - insertion blocked for security',
  'Failed to insert text: The program did not tell in time whether its focused field is a password field - insertion blocked for security',
];
// The processor the crowded window and the busy processes share (the last this test may use), and
// how many of them: the window gets a fifth of it, as beside twice as many busy processes as
// processors, while the rest of the machine stays free for other tests.
const CPU = readFileSync('/proc/self/status', 'utf8').match(/^Cpus_allowed_list:\s*(.*)$/m)[1]
  .split(',').pop().split('-').pop();
const BUSY = 4;

let d;
let crowded;
let crowdedWindow;
let crowdedFile;
let shown = [];

function startBusy() {
  return Array.from({ length: BUSY }, () =>
    startProcess('taskset', ['-c', CPU, 'sh', '-c', 'while :; do :; done'], { stdio: 'ignore' }));
}

// Sends the crowded window a line ("focus password", "focus text", "clear") and waits until done.
async function tell(line) {
  const ready = lineMatching(crowded.stdout, /^ready (\d+)/, 'crowded window', SLOW);
  crowded.stdin.write(`${line}\n`);
  await ready;
}

const passwordText = () => (existsSync(`${crowdedFile}.password`) ? readFileSync(`${crowdedFile}.password`, 'utf8') : '');
const crowdedText = () => (existsSync(crowdedFile) ? readFileSync(crowdedFile, 'utf8') : '');

describe('the password guard on a busy machine', {
  skip: (!program || !probe || !notifications) && 'QV_PROGRAM, QV_TEXT_PROBE or QV_NOTIFICATION_PROBE is not set',
}, () => {
  before(async () => {
    d = await InsertionDesktop.start({ program, probe });
    const service = startProcess(notifications, [], { env: d.probeEnv, stdio: ['ignore', 'pipe', 'ignore'] });
    await lineMatching(service.stdout, /^ready$/, 'notification probe');
    service.stdout.on('data', (chunk) => {
      shown.push(...String(chunk).split('\n').filter((line) => line.startsWith('notify ')));
    });
    crowdedFile = `${d.typedFile}.crowded`;
    crowded = startProcess('taskset', ['-c', CPU, probe, '--out', crowdedFile, '--buttons', '400'],
      { env: d.probeEnv, stdio: ['pipe', 'pipe', 'ignore'] });
    crowdedWindow = Number((await lineMatching(crowded.stdout, /^ready (\d+)/, 'crowded window', SLOW))[1]);
  });
  after(async () => { await d?.stop(); });

  test('the text view of a crowded window on the accessibility bus gets its text', async () => {
    await tell('focus text');
    assert.deepEqual(await d.pick(crowdedWindow, 'into the text view'), { value: null });
    await waitUntil(() => crowdedText() === 'into the text view', 'the text in the crowded window', SLOW);
    await d.untilRestored('into the text view', SLOW); // the next pick comes after this one's restore
  });

  test('picks over its focused password entry with the processor busy are refused, told and not counted', async () => {
    await tell('clear');
    await tell('focus password');
    const earlier = await d.copyElsewhere('kept as it was');
    const before = await d.usageCount();
    shown = [];
    const busy = startBusy();
    try {
      for (let i = 0; i < 5; i++) {
        const result = await d.pick(crowdedWindow, `secret ${i}`);
        assert.ok(REFUSALS.includes(result.rejected), `pick ${i}: ${JSON.stringify(result)}`);
        await waitUntil(() => shown.length > i, `the notification of pick ${i}`, SLOW);
        assert.equal(shown[i], `notify Quorvinel\tPrompt not inserted\t${result.rejected}`);
      }
    } finally {
      busy.forEach(stopProcess);
    }
    await sleep(RESTORE_WAIT); // nothing is to happen: no paste, so no restore either
    assert.equal(passwordText(), '');
    assert.equal(d.clipboardText(), 'kept as it was');
    assert.equal(await d.usageCount(), before);
    await tell('focus text');
    stopProcess(earlier);
  });

  test('a terminal that is not on the accessibility bus gets its text with the processor busy', async () => {
    // After the restore of any earlier pick that pasted (the text view's, or a password pick let
    // through), or this pick would be refused as one still under way.
    await waitUntil(() => !/^(into the text view|secret \d)$/.test(d.clipboardText() ?? ''),
      'the restores of the earlier picks', SLOW);
    const busy = startBusy();
    try {
      assert.deepEqual(await d.pick(d.xtermWindow, 'echo busy'), { value: null });
      await waitUntil(() => d.terminalText().endsWith('echo busy'), 'the text in the terminal', SLOW);
    } finally {
      busy.forEach(stopProcess);
    }
  });
});
