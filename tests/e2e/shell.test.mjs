// The GTK shell under a real display, through its probe program (tests/shell/gtk/shell_probe.cpp):
// the command bridge, events, window operations from the command thread and the bridge's safety.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startDesktop, startDriver } from './desktop.mjs';
import { CALL, Session } from './webdriver.mjs';
import { until } from './x11_tools.mjs';

const binary = process.env.QV_SHELL_PROBE;
let desktop;
let session;
let handles;  // [main, palette]

async function inWindow(index, body) {
  await session.switchTo(handles[index]);
  return session.run(CALL + body);
}

// The driver lists the views in no fixed order; each page knows its label from the bridge.
async function handlesByLabel() {
  const byLabel = {};
  for (const handle of await session.handles()) {
    await session.switchTo(handle);
    byLabel[await session.execute('return window.__QV_BRIDGE__.label;')] = handle;
  }
  return [byLabel.main, byLabel.palette];
}

const COLLECT = `window.seen = window.seen || [];
  window.__QV_BRIDGE__.setEventSink((m) => window.seen.push(JSON.parse(m)));`;

describe('GTK shell', { skip: !binary && 'QV_SHELL_PROBE is not set' }, () => {
  before(async () => {
    desktop = await startDesktop();
    const driver = await startDriver(desktop.env);
    session = await Session.create(driver.base, { browserName: 'quorvinel-probe', binary });
    handles = await handlesByLabel();
    assert.ok(handles[0] && handles[1]);
  });
  after(async () => {
    await session?.close();
    desktop?.stop();
  });

  test('a call resolves with its reply and rejects with the plain error text', async () => {
    assert.deepEqual(await inWindow(0, 'return call("echo", {a: [1, "x"]});'), { value: { a: [1, 'x'] } });
    assert.deepEqual(await inWindow(0, 'return call("fail", {message: "Tag already exists"});'),
      { rejected: 'Tag already exists', type: 'string' });
    assert.deepEqual(await inWindow(0, 'return call("no_such_command");'),
      { rejected: 'Command no_such_command not found', type: 'string' });
    // A command that fails abnormally is answered, and the next call still runs.
    assert.deepEqual(await inWindow(0, 'return call("throw");'),
      { rejected: 'Command throw failed: boom', type: 'string' });
    assert.deepEqual(await inWindow(0, 'return call("echo", {});'), { value: {} });
  });

  test('the window label comes from the view that called', async () => {
    assert.deepEqual(await inWindow(0, 'return call("window_label", {windowLabel: "palette"});'), { value: 'main' });
    assert.deepEqual(await inWindow(1, 'return call("window_label");'), { value: 'palette' });
  });

  test('calls run one at a time in arrival order', async () => {
    const order = await inWindow(0, `const seen = [];
      await Promise.all([call("slow", {ms: 200, tag: "first"}).then((v) => seen.push(v)),
                         call("echo", {tag: "second"}).then((v) => seen.push(v.tag))]);
      return seen;`);
    assert.deepEqual(order, { value: ['first', 'second'] });
  });

  test('shell commands: version, permission refusals, unknown names', async () => {
    assert.deepEqual(await inWindow(0, 'return call("plugin:app|version");'), { value: '0.5.0' });
    for (const name of ['plugin:window|set_resizable', 'plugin:window|start_dragging', 'plugin:window|set_min_size']) {
      assert.deepEqual(await inWindow(1, `return call(${JSON.stringify(name)}, {value: true});`),
        { rejected: `Command ${name} not allowed by ACL`, type: 'string' });
    }
    assert.deepEqual(await inWindow(1, 'return call("plugin:window|internal_toggle_maximize");'), { value: null });
  });

  test('an event sent during a command reaches the page before its reply', async () => {
    const result = await inWindow(0, `${COLLECT}
      const id = await call("plugin:event|listen", {event: "probe-event"});
      const order = [];
      window.__QV_BRIDGE__.setEventSink((m) => order.push(JSON.parse(m)));
      order.push(await call("emit_then_reply", {payload: {n: 1}}));
      await call("plugin:event|unlisten", {event: "probe-event", eventId: id});
      await call("emit_then_reply", {payload: {n: 2}});
      return {id, order};`);
    const { id, order } = result.value;
    // After unlisten the second event is not delivered.
    assert.deepEqual(order, [{ event: 'probe-event', id, payload: { n: 1 } }, 'replied']);
  });

  test('an event emitted by one page reaches the listeners of the other', async () => {
    const listened = await inWindow(1, `${COLLECT} return call("plugin:event|listen", {event: "theme-changed"});`);
    await inWindow(0, 'return call("plugin:event|emit", {event: "theme-changed", payload: "dark"});');
    // A second event after it: once that one is in, the first would have come twice by then.
    await inWindow(0, 'return call("plugin:event|emit", {event: "theme-changed", payload: "light"});');
    const seen = await until(async () => {
      const now = await inWindow(1, 'return window.seen;');
      return now.value.some((e) => e.payload === 'light') && now;
    }, 'both theme-changed events in the palette\'s page');
    assert.deepEqual(seen.value, [
      { event: 'theme-changed', id: listened.value, payload: 'dark' },
      { event: 'theme-changed', id: listened.value, payload: 'light' },
    ]);
    assert.deepEqual(await inWindow(0, 'return call("emit_to", {label: "nowhere"});'),
      { rejected: 'window not found: nowhere', type: 'string' });
  });

  test('window operations from the command thread, and the focus event', async () => {
    const ops = await inWindow(0, 'return call("window_ops", {label: "palette"});');
    assert.deepEqual(ops.value, {
      shown: true, visible_after_show: true, handle: true, hidden: true, visible_after_hide: false,
      focused_late: true, visible_after_late_focus: false, missing: 'window not found: nowhere',
    });
    await inWindow(1, `${COLLECT} window.seen.length = 0;
      return call("plugin:event|listen", {event: "shell://window-focus"});`);
    await inWindow(0, 'return call("focus_window", {label: "palette"});');
    const seen = await until(async () => {
      const now = await inWindow(1, 'return window.seen.map((e) => e.event);');
      return now.value.length > 0 && now;
    }, 'the focus event in the palette\'s page');
    assert.deepEqual(seen.value, ['shell://window-focus']);
    assert.deepEqual(await inWindow(0, 'return call("tray");'), { value: null });
  });

  test('a long reply is fetched once, by the page that called, with its text intact', async () => {
    // Quotes, escapes, a line separator, accents and a character outside the basic plane.
    const piece = 'h\u00e9llo "w\u00f6rld" \\ \u2028 \ud83d\ude00 / ';
    const times = 8000;
    const notice = await inWindow(0, `const notice = JSON.parse(await window.__QV_BRIDGE__.call(
        "repeat", {text: ${JSON.stringify(piece)}, times: ${times}}));
      return notice;`);
    assert.equal(notice.value.ok, true);
    assert.match(notice.value.held, /^[0-9a-f]{32}$/);
    const name = JSON.stringify(notice.value.held);
    // The other window's page gets nothing under that name, and leaves it for the caller.
    const other = await inWindow(1, `const tried = [];
      for (const attempt of [() => window.__QV_BRIDGE__.take(${name}), () => fetch("/.reply/" + ${name})
          .then((r) => r.text())]) {
        tried.push(await attempt().then(() => "read", (e) => e instanceof TypeError ? "refused" : String(e)));
      }
      return tried;`);
    assert.deepEqual(other.value, ['refused', 'refused']);
    const taken = await inWindow(0, `const first = await window.__QV_BRIDGE__.take(${name});
      const again = await window.__QV_BRIDGE__.take(${name}).then(() => "read", (e) => e instanceof TypeError ? "refused" : String(e));
      return {same: first.ok === true && first.value === ${JSON.stringify(piece)}.repeat(${times}), again};`);
    assert.deepEqual(taken.value, { same: true, again: 'refused' });
    // A short one still travels in the call's reply.
    assert.deepEqual(await inWindow(0, `return window.__QV_BRIDGE__.call("repeat", {text: "ab", times: 2});`),
      { value: '{"ok":true,"value":"abab"}' });
    // An event sent during a command still reaches the page before the command's long reply.
    const order = await inWindow(0, `const id = await call("plugin:event|listen", {event: "probe-event"});
      const order = [];
      window.__QV_BRIDGE__.setEventSink((m) => order.push(JSON.parse(m).payload));
      const long = "x".repeat(200000);
      order.push((await call("emit_then_reply", {payload: "event", reply: long})) === long ? "reply" : "wrong");
      await call("plugin:event|unlisten", {event: "probe-event", eventId: id});
      return order;`);
    assert.deepEqual(order.value, ['event', 'reply']);
  });

  test('the policy header is enforced on served pages', async () => {
    await session.switchTo(handles[0]);
    await session.navigate('qv://localhost/csp.html');
    assert.equal(await session.execute('return window.inlineRan === true;'), false);
  });

  test('frames get no bridge and their calls are refused', async () => {
    await session.switchTo(handles[0]);
    await session.navigate('qv://localhost/frame.html');
    await until(() => session.execute(`const f = document.getElementById("f");
      return Boolean(f && f.contentWindow && f.contentWindow.result);`), 'the frame\'s call');
    const frame = await session.run(`const f = document.getElementById("f");
      return {hasBridge: f.contentWindow.hasBridge, reply: JSON.parse(await f.contentWindow.result)};`);
    assert.deepEqual(frame.value, { hasBridge: false, reply: { ok: false, error: 'call refused' } });
  });

  test('navigation elsewhere is refused; links the user clicks go to the opener for four schemes only', async () => {
    await session.switchTo(handles[0]);
    await session.navigate('qv://localhost/links.html');
    // What the page's script asks for, it asks before the clicks below; what they open is waited
    // for, and by then a navigation or an opened address that the script caused would show too.
    await session.run('location.href = "https://example.invalid/scripted";');
    // A script clicking links or opening a window by itself reaches no other program.
    await session.run(`for (const id of ['http', 'mailto', 'blank']) document.getElementById(id).click();
      window.open('https://example.invalid/popup');`);
    for (const id of ['http', 'https', 'mailto', 'tel', 'ftp', 'file', 'blank', 'blankfile']) {
      await session.click(`#${id}`);
    }
    await until(async () => (await session.run(CALL + 'return call("opened_urls");')).value.length >= 5,
      'the five addresses the clicks open');
    assert.equal(await session.url(), 'qv://localhost/links.html');
    const opened = await session.run(CALL + 'return call("opened_urls");');
    assert.deepEqual(opened.value, [
      'http://example.invalid/a', 'https://example.invalid/b', 'mailto:someone@example.invalid',
      'tel:+100', 'https://example.invalid/new',
    ]);
  });
});
