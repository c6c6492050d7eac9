// Press to palette: the time from an XTest press of Ctrl+Shift+Space over another application to
// the palette mapped and active, beside a bare XGrabKey client's press-to-handler time on the
// same display (the floor). Prints the median and 90th percentile of each; the goal is a median
// within the floor's median + 30 ms.
//
//   bench/hotkey/run.sh [presses]      (builds release copies, then runs this script)
//   node bench/hotkey/press_to_palette.mjs PROGRAM PRESS_PROBE KEY_GRABBER [presses]
import { execFileSync, spawn } from 'node:child_process';

import { startDesktop, startDriver, track } from '../../tests/e2e/desktop.mjs';
import { CALL, Session } from '../../tests/e2e/webdriver.mjs';
import { until, x11Tools } from '../../tests/e2e/x11_tools.mjs';

const [program, probe, grabber, pressesText = '50'] = process.argv.slice(2);
if (!program || !probe || !grabber) {
  console.error('usage: press_to_palette.mjs PROGRAM PRESS_PROBE KEY_GRABBER [PRESSES]');
  process.exit(2);
}
const presses = Number(pressesText);

const desktop = await startDesktop();
const tools = x11Tools(desktop.env);
const stamp = (text, name) => Number(new RegExp(`^${name} ([\\d.]+)$`, 'm').exec(text)?.[1]);

function summary(name, samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  console.log(`${name}: median ${at(0.5).toFixed(1)} ms, p90 ${at(0.9).toFixed(1)} ms (${sorted.length} presses)`);
  return at(0.5);
}

try {
  track(spawn('xmessage', ['-title', 'foreign window', 'foreign window'], { env: desktop.env, stdio: 'ignore' }), 'xmessage');
  const foreign = await until(() => tools.windowOf('foreign window'), 'foreign window');

  // The floor: a client that only grabs the combination and notes each press.
  const bare = track(spawn(grabber, ['ctrl+shift', 'space'], { env: desktop.env, stdio: ['ignore', 'pipe', 'inherit'] }), 'key grabber');
  let heard = '';
  bare.stdout.setEncoding('utf8');
  bare.stdout.on('data', (chunk) => { heard += chunk; });
  await until(() => heard.includes('GRABBED'), 'key grabber');
  const floor = [];
  for (let i = 0; i < presses; i++) {
    const before = (heard.match(/^PRESS /gm) || []).length;
    const t0 = stamp(execFileSync(probe, ['ctrl+shift', 'space'], { env: desktop.env, encoding: 'utf8' }), 'T0');
    await until(() => (heard.match(/^PRESS /gm) || []).length > before, 'bare press');
    const pressed = [...heard.matchAll(/^PRESS ([\d.]+)$/gm)].pop()[1];
    floor.push(Number(pressed) - t0);
  }
  process.kill(bare.pid, 'SIGKILL');

  const driver = await startDriver(desktop.env);
  const session = await Session.create(driver.base, { browserName: 'quorvinel', binary: program });
  for (const handle of await session.handles()) {
    await session.switchTo(handle);
    if ((await session.url()).endsWith('/index.html')) break;
  }
  const call = async (command) => {
    const answer = await session.run(`${CALL} return call(${JSON.stringify(command)});`);
    if (answer.rejected !== undefined) throw new Error(`${command}: ${answer.rejected}`);
  };
  await call('register_hotkey');
  const palette = await until(() => tools.windowOf('Quick Prompt Palette'), 'palette window');

  const ours = [];
  for (let i = 0; i < presses; i++) {
    tools.x('xdotool', 'windowactivate', '--sync', String(foreign));
    await until(() => tools.activeWindow() === foreign, 'foreign window active');
    const text = execFileSync(probe, ['ctrl+shift', 'space', String(palette)], { env: desktop.env, encoding: 'utf8' });
    ours.push(stamp(text, 'T1') - stamp(text, 'T0'));
    await call('hide_palette');
    await until(() => !tools.viewable(palette), 'palette hidden');
  }
  await session.close();

  const floorMedian = summary('bare XGrabKey press to handler (floor)', floor);
  const oursMedian = summary('press to palette mapped and focused', ours);
  console.log(`goal: median within floor + 30 ms = ${(floorMedian + 30).toFixed(1)} ms: ${oursMedian <= floorMedian + 30 ? 'met' : 'missed'}`);
} finally {
  desktop.stop();
}
