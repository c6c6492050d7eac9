// The whole path a user takes, driven only by keys: the global hotkey over another application,
// the palette with its search field, a few letters, Enter or Escape, and the text in the target;
// the first open drawn at once, and Escape pressed the moment the palette is up.
// The real program and the GTK text probe as the target, on a private desktop.
// Leaves a screenshot of the open palette over the target (QV_ARTEFACTS, else the system's
// temporary folder).
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { stopProcess } from './desktop.mjs';
import { InsertionDesktop, sleep, waitUntil } from './insertion_desktop.mjs';
import { captureScreen, captureWindow, over, png, readXwd } from './screen.mjs';
import { x11Tools } from './x11_tools.mjs';

const program = process.env.QV_PROGRAM;
const probe = process.env.QV_TEXT_PROBE;
const RESTORE_WAIT = 800; // past the clipboard restore delay, with room for a busy machine
const STATUS = 'Status: all green\n\tnext: ship the palette \u00e9\u00e8 \u{1F600}';

let d;
let palette; // the palette's X window

const key = (...keys) => d.x11('xdotool', ['key', '--delay', '30', ...keys]);
const typeKeys = (text) => d.x11('xdotool', ['type', '--delay', '40', text]);
const viewable = (id) => x11Tools(d.desktop.env).viewable(id);

// What the palette page shows now.
async function seen() {
  const reply = await d.inPage('palette', `return {
    focused: document.hasFocus() && document.activeElement === document.querySelector('.search-input'),
    query: document.querySelector('.search-input').value,
    titles: [...document.querySelectorAll('.prompt-item .prompt-title')].map((t) => t.textContent),
    selected: document.querySelector('.prompt-item.selected .prompt-title')?.textContent ?? null,
    panel: document.querySelector('.palette-container').className,
  };`);
  return reply.value;
}

async function until(check, what) {
  let last;
  const deadline = Date.now() + 30000;
  for (;;) {
    last = await check();
    if (last.ok) return last;
    if (Date.now() > deadline) throw new Error(`${what}: not within 30 s (${JSON.stringify(last)})`);
    await sleep(50);
  }
}

const untilSeen = (ok, what) => until(async () => {
  const state = await seen();
  return { ...state, ok: ok(state) };
}, what);

// Ctrl+Shift+Space over `target`; resolves once the palette is shown, active and its search field
// focused and empty.
async function openOver(target) {
  await d.pressHotkeyOver(target);
  return until(async () => {
    const state = viewable(palette) && d.activeWindow() === palette ? await seen() : {};
    return { ...state, ok: state.focused && state.query === '' && state.titles.length > 0 };
  }, 'the palette shown with its field focused');
}

// The main page shows a "Hotkey Activated" notice for each press the program has handled; this
// counts them from now on, each as it is added (it goes again after a few seconds).
const COUNT_PRESSES = `window.qvPresses = 0;
  window.qvPressCounter ??= new MutationObserver((changes) => {
    for (const change of changes) {
      for (const node of change.addedNodes) {
        if (node.dataset?.toastTitle === 'Hotkey Activated') window.qvPresses++;
      }
    }
  });
  window.qvPressCounter.observe(document.body, { childList: true, subtree: true });
  return true;`;
const pressesShown = async () => (await d.inPage('main', 'return window.qvPresses;')).value;

// Runs `keys` through xdotool and, the moment the palette takes the keys (the display's input
// focus), `then`: one shell on the desktop, so nothing of this process's pace comes between.
// Fails after 30 s.
function thenOnceFocused(keys, then) {
  return d.x11('timeout', ['30', 'sh', '-c', `xdotool key ${keys}
    until [ "$(xdotool getwindowfocus)" = ${palette} ]; do :; done
    ${then}`]);
}

async function usage(title) {
  const listed = await d.inPage('main', 'return call("list_prompts");');
  return listed.value.find((p) => p.title === title).usage_count;
}

describe('the palette end to end', { skip: (!program || !probe) && 'QV_PROGRAM or QV_TEXT_PROBE is not set' }, () => {
  before(async () => {
    d = await InsertionDesktop.start({ program, probe });
    for (const [title, content] of [['Weekly status', STATUS], ['Bug report', 'Steps to reproduce:'], ['Polite decline', 'Thank you, but no.']]) {
      await d.inPage('main', 'return call("create_prompt", {request: {title: args[0], content: args[1], tags: ["e2e"]}});', [title, content]);
    }
    palette = x11Tools(d.desktop.env).windowOf('Quick Prompt Palette');
  });
  after(async () => { await d?.stop(); });

  // First of all: the first press after the start.
  test('the first open after the start draws the page at once, not an empty window', async () => {
    await d.inPage('main', 'return call("register_hotkey");');
    d.hotkeyRegistered = true;
    d.activate(d.probeWindow);
    const picture = join(d.desktop.home, 'first-open.xwd');
    thenOnceFocused('ctrl+shift+space', `xwd -silent -id ${palette} -out ${picture}`);
    const first = readXwd(readFileSync(picture));
    // Inside the panel, beside the search field: the default theme's white, opaque.
    assert.deepEqual(first.rgba(20, 40), [255, 255, 255, 255], 'the palette\'s first picture on screen');
    key('Escape');
    await waitUntil(() => !viewable(palette), 'the palette hidden');
  });

  test('Escape the moment the palette is up hides it, twenty times in a row', async () => {
    await d.inPage('main', COUNT_PRESSES);
    for (let press = 1; press <= 20; press++) {
      d.activate(d.probeWindow);
      thenOnceFocused('ctrl+shift+space', 'xdotool key Escape');
      // The main page hears of a press once the program has shown and focused the palette for it:
      // from then on nothing brings the palette back.
      await until(async () => ({ ok: await pressesShown() === press }), `the main page told of press ${press}`);
      await waitUntil(() => !viewable(palette) && d.activeWindow() === d.probeWindow,
        `the palette hidden after press ${press}, the target active`);
    }
  });

  for (const [name, window, text, clear] of [
    ['GTK window', () => d.probeWindow, () => d.probeText(), () => d.probeCommand('clear')],
    ['terminal', () => d.xtermWindow, () => d.terminalText(), async () => {}],
  ]) {
    test(`the hotkey, a few letters and Enter put the prompt into a ${name} and restore the clipboard`, async () => {
      await clear();
      const already = text();
      const earlier = await d.copyElsewhere('the user\u2019s own copy');
      const count = await usage('Weekly status');
      const opened = await openOver(window());
      assert.equal(opened.selected, opened.titles[0]);
      typeKeys('weekly');
      await untilSeen((s) => s.titles.join() === 'Weekly status', 'the list narrowed to one prompt');
      key('Return');
      await waitUntil(() => text() === already + STATUS, 'the prompt in the target')
        .catch((error) => { throw new Error(`${error.message}: it holds ${JSON.stringify(text())}`); });
      assert.equal(d.activeWindow(), window());
      assert.equal(viewable(palette), false);
      await waitUntil(() => d.clipboardText() === 'the user\u2019s own copy', 'the user\u2019s copy restored');
      assert.equal(await usage('Weekly status'), count + 1);
      stopProcess(earlier);
    });
  }

  test('Escape hides the palette and gives the target the focus again, with nothing inserted', async () => {
    await d.probeCommand('clear');
    await openOver(d.probeWindow);
    typeKeys('bug');
    await untilSeen((s) => s.query === 'bug', 'the search typed');
    key('Escape');
    await waitUntil(() => !viewable(palette) && d.activeWindow() === d.probeWindow, 'the palette hidden, the target active');
    // Commands run one at a time in order: once this one is answered, an insertion the page asked
    // for on Escape would have sent its keys. Nothing is to arrive: the rest is the time the probe
    // would take to read such a paste.
    await d.inPage('palette', 'return call("count_prompts");');
    await sleep(RESTORE_WAIT);
    assert.equal(d.probeText(), '');
  });

  test('a prompt and a theme from the main window are the palette\'s the next time it opens', async () => {
    await d.inPage('main', `await call("create_prompt", {request: {title: "Made in the main window", content: "new", tags: []}});
      localStorage.setItem("qv_theme", "rose");
      return call("plugin:event|emit", {event: "theme-changed", payload: "rose"});`);
    const opened = await openOver(d.probeWindow);
    assert.equal(opened.titles[0], 'Made in the main window');
    assert.match(opened.panel, /\btheme-rose\b/);
    key('Escape');
    await waitUntil(() => !viewable(palette), 'the palette hidden');
  });

  test('a second press while the palette is open still inserts into the first target', async () => {
    await d.probeCommand('clear');
    await d.inPage('main', COUNT_PRESSES);
    await openOver(d.probeWindow);
    await until(async () => ({ ok: await pressesShown() === 1 }), 'the main page told of the first press');
    key('ctrl+shift+space');
    await until(async () => ({ ok: await pressesShown() === 2 }), 'the main page told of the second press');
    assert.equal(d.activeWindow(), palette);
    typeKeys('decline');
    await untilSeen((s) => s.titles.join() === 'Polite decline', 'the list narrowed');
    key('Return');
    await waitUntil(() => d.probeText() === 'Thank you, but no.', 'the prompt in the first target');
    assert.equal(d.activeWindow(), d.probeWindow);
  });

  test('the open palette over the target: frameless, kept above, out of the task bar, with clear corners', async () => {
    d.x11('xdotool', ['windowmove', String(d.probeWindow), '240', '200']);
    d.x11('xdotool', ['windowsize', String(d.probeWindow), '800', '620']);
    await waitUntil(() => /Geometry: 800x620/.test(d.x11('xdotool', ['getwindowgeometry', String(d.probeWindow)])),
      'the target moved and resized');
    const beneath = captureScreen(d.desktop.env);
    await openOver(d.probeWindow);
    typeKeys('e');
    await untilSeen((s) => s.query === 'e', 'the search typed');
    // The panel fades in; its pixels are read once it is drawn opaque.
    const centre = (image) => image.rgba(Math.floor(image.width / 2), Math.floor(image.height / 2));
    let own;
    await waitUntil(() => {
      own = captureWindow(d.desktop.env, palette);
      return centre(own)[3] === 255;
    }, 'the palette drawn opaque', 30000, 100);
    const geometry = d.x11('xwininfo', ['-id', String(palette)]);
    const at = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(geometry)?.[1]);
    const folder = process.env.QV_ARTEFACTS ?? join(tmpdir(), 'quorvinel-artefacts');
    mkdirSync(folder, { recursive: true });
    writeFileSync(join(folder, 'palette-over-target.png'),
      png(over(beneath, own, at('Absolute upper-left X'), at('Absolute upper-left Y'))));

    const properties = d.x11('xprop', ['-id', String(palette), '_NET_WM_STATE', '_NET_FRAME_EXTENTS']);
    assert.match(properties, /_NET_WM_STATE_ABOVE/);
    assert.match(properties, /_NET_WM_STATE_SKIP_TASKBAR/);
    assert.match(properties, /_NET_FRAME_EXTENTS\(CARDINAL\) = 0, 0, 0, 0/); // the manager draws no frame
    // Outside the panel's rounded corner the window is clear but for the panel's soft shadow (at
    // most 0x24 of 0xff); the panel is opaque, its button in the theme's shade for white text.
    assert.equal(at('Depth'), 32);
    assert.ok(own.rgba(1, 1)[3] < 0x24, `corner alpha ${own.rgba(1, 1)[3]}`);
    const button = (await d.inPage('palette', `const r = document.querySelector('.manage-button').getBoundingClientRect();
      return [Math.round(r.left + 4), Math.round(r.top + r.height / 2)];`)).value;
    assert.deepEqual(own.rgba(...button), [0xbe, 0x18, 0x5d, 255]);
    key('Escape');
    await waitUntil(() => !viewable(palette), 'the palette hidden');
  });
});
