// The real program on a private desktop, driven through WebKitWebDriver: its pages, commands and
// events end to end, with LOCALAPPDATA in a temporary folder.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { startDesktop, startDriver } from './desktop.mjs';
import { CALL, MAIN_READY, Session } from './webdriver.mjs';

const binary = process.env.QV_PROGRAM;
let desktop;
let session;
const handle = {};

async function inPage(label, body) {
  await session.switchTo(handle[label]);
  return session.run(CALL + body);
}

describe('quorvinel', { skip: !binary && 'QV_PROGRAM is not set' }, () => {
  before(async () => {
    desktop = await startDesktop();
    const driver = await startDriver(desktop.env);
    session = await Session.create(driver.base, { browserName: 'quorvinel', binary });
    Object.assign(handle, await session.handlesByLabel());
  });
  after(async () => {
    await session?.close();
    desktop?.stop();
  });

  test('the main window shows the index page; the palette exists hidden', async () => {
    await session.switchTo(handle.main);
    assert.equal(await session.url(), 'qv://localhost/index.html');
    assert.equal(await session.execute('return document.visibilityState;'), 'visible');
    // The page's module scripts ran under the served policy: the root holds what they rendered.
    assert.ok(await session.execute(`return new Promise((done) => {
      const check = (n) => document.getElementById("root").childElementCount > 0 || n === 0
        ? done(document.getElementById("root").childElementCount > 0) : setTimeout(() => check(n - 1), 100);
      check(50); });`));
    await session.switchTo(handle.palette);
    assert.equal(await session.url(), 'qv://localhost/palette.html');
    assert.equal(await session.execute('return document.visibilityState;'), 'hidden');
  });

  test('init_app and list_prompts give the three samples', async () => {
    // Keys are read in the page: the driver's own serialisation does not keep their order.
    const listed = await inPage('main', `await call("init_app");
      return (await call("list_prompts")).map((p) => Object.keys(p).join());`);
    assert.deepEqual(listed.value, Array(3).fill('id,title,content,category,tags,favorite,usage_count,created_at,updated_at'));
  });

  test('an unknown command rejects with the plain text', async () => {
    assert.deepEqual(await inPage('main', 'return call("greet", {name: "x"});'),
      { rejected: 'Command greet not found', type: 'string' });
    assert.deepEqual(await inPage('palette', 'return call("plugin:window|set_resizable", {value: true});'),
      { rejected: 'Command plugin:window|set_resizable not allowed by ACL', type: 'string' });
    assert.deepEqual(await inPage('main', 'return call("plugin:app|version");'), { value: '0.5.0' });
  });

  test('both pages receive prompts-data-changed after a create', async () => {
    const listen = `window.changes = [];
      window.__QV_BRIDGE__.setEventSink((m) => window.changes.push(JSON.parse(m).event));
      return call("plugin:event|listen", {event: "prompts-data-changed"});`;
    await inPage('palette', listen);
    await inPage('main', MAIN_READY + listen);
    const created = await inPage('main', `const p = await call("create_prompt",
        {request: {title: "E2E", content: "from the page", tags: ["e2e"]}});
      return {title: p.title, seen: window.changes.slice()};`);
    // Sent while the command ran, so it is there before the reply.
    assert.equal(created.value.title, 'E2E');
    assert.ok(created.value.seen.length >= 1);
    const palette = await inPage('palette', `for (let i = 0; i < 30 && !window.changes.length; i++)
        await new Promise((r) => setTimeout(r, 100));
      return window.changes;`);
    assert.ok(palette.value.includes('prompts-data-changed'));
  });

  test('both pages share one local storage', async () => {
    await inPage('main', 'localStorage.setItem("qv_e2e_shared", "from main"); return null;');
    // Another web process sees the write once the storage has passed it on.
    const read = await inPage('palette', `for (let i = 0; i < 30 && !localStorage.getItem("qv_e2e_shared"); i++)
        await new Promise((r) => setTimeout(r, 100));
      return [location.origin, localStorage.getItem("qv_e2e_shared")];`);
    assert.deepEqual(read.value, ['qv://localhost', 'from main']);
  });
});
