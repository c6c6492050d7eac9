// Usage statistics from the real program: the pages are served by the shell, the statistics
// origin points at a loopback server here (a setting test builds read), and the user agrees in the
// consent question. The next start of the page posts its batch there, and the pages' content
// policy refuses nothing on the way (test builds let it report refusals to the same server).
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, describe, test } from 'node:test';

import { startDesktop, startDriver } from './desktop.mjs';
import { Session } from './webdriver.mjs';
import { sleep, until as waitUntil } from './x11_tools.mjs';

const binary = process.env.QV_PROGRAM;

const until = (check, what, ms = 30000) => waitUntil(check, what, ms);

describe('usage statistics', { skip: !binary && 'QV_PROGRAM is not set', concurrency: false }, () => {
  let desktop;
  let server;
  let session;
  const batches = [];
  const refusals = [];

  before(async () => {
    server = createServer((request, response) => {
      const cors = {
        'Access-Control-Allow-Origin': '*',
        'Access-Control-Allow-Methods': 'POST',
        'Access-Control-Allow-Headers': 'content-type',
      };
      let body = '';
      request.on('data', (chunk) => (body += chunk));
      request.on('end', () => {
        if (request.method === 'POST' && request.url === '/api/analytics/events') batches.push(JSON.parse(body));
        if (request.method === 'POST' && request.url === '/csp-report') refusals.push(body);
        response.writeHead(request.method === 'OPTIONS' ? 204 : 200, { ...cors, 'Content-Type': 'application/json' });
        response.end(request.method === 'OPTIONS' ? undefined : '{}');
      });
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    desktop = await startDesktop();
    const origin = `http://127.0.0.1:${server.address().port}`;
    const driver = await startDriver({ ...desktop.env, QV_WEBSITE_ORIGIN: origin, QV_CSP_REPORT_URI: `${origin}/csp-report` });
    session = await Session.create(driver.base, { browserName: 'quorvinel', binary });
    const handles = await session.handlesByLabel();
    await session.switchTo(handles.main);
  });

  after(async () => {
    await session?.close();
    desktop?.stop();
    server?.close();
  });

  const button = (text) => `[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === ${JSON.stringify(text)})`;

  test('after consent the next start posts one batch to the configured origin, unrefused', async () => {
    await until(() => session.execute(`return Boolean(${button('Enable')});`), 'the consent question');
    await session.execute(`${button('Enable')}.click(); return null;`);
    assert.equal(await session.execute('return localStorage.getItem("qv_analytics_enabled");'), 'true');

    await session.refresh();
    await until(() => batches.length > 0, 'a batch');
    await sleep(1000);  // a second batch or a late refusal would show by now
    assert.equal(batches.length, 1);
    assert.deepEqual(batches[0].events.map((e) => e.name).sort(), ['app_installed', 'heartbeat']);
    assert.match(batches[0].anon_id, /^[0-9a-f-]{36}$/);
    assert.deepEqual(refusals, []);
  });
});
