// The few WebDriver commands the end-to-end tests use, over HTTP on the loopback address.
export class Session {
  constructor(base, id) { this.base = base; this.id = id; }

  static async create(base, { browserName, binary, args = ['--automation'] }) {
    const body = {
      capabilities: { alwaysMatch: { browserName, 'webkitgtk:browserOptions': { binary, args } } },
    };
    const reply = await request(base, 'POST', '/session', body, 90000);
    const session = new Session(base, reply.sessionId);
    await session.send('POST', 'timeouts', { script: 30000, pageLoad: 30000, implicit: 0 });
    return session;
  }

  send(method, path, body) {
    return request(this.base, method, `/session/${this.id}/${path}`, body, 40000);
  }

  handles() { return this.send('GET', 'window/handles'); }
  // The window handle of each page, by its window label ("main", "palette"), once `count` pages
  // have loaded: the program loads the palette's page after the main page's first call.
  async handlesByLabel(count = 2, ms = 60000) {
    const end = Date.now() + ms;
    for (;;) {
      const byLabel = {};
      for (const h of await this.handles()) {
        await this.switchTo(h);
        // A view that has not loaded its page yet has no bridge, or no document to run in.
        const label = await this.execute('return window.__QV_BRIDGE__ ? window.__QV_BRIDGE__.label : null;')
          .catch(() => null);
        if (label) byLabel[label] = h;
      }
      if (Object.keys(byLabel).length >= count) return byLabel;
      if (Date.now() > end) throw new Error(`${count} pages not loaded within ${ms} ms: ${Object.keys(byLabel)}`);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
  switchTo(handle) { return this.send('POST', 'window', { handle }); }
  navigate(url) { return this.send('POST', 'url', { url }); }
  url() { return this.send('GET', 'url'); }
  execute(script, args = []) { return this.send('POST', 'execute/sync', { script, args }); }
  async find(css) {
    const element = await this.send('POST', 'element', { using: 'css selector', value: css });
    return Object.values(element)[0];
  }
  async click(css) {
    return this.send('POST', `element/${await this.find(css)}/click`, {});
  }
  // Types into the element as keystrokes, after emptying it.
  async type(css, text) {
    const id = await this.find(css);
    await this.send('POST', `element/${id}/clear`, {});
    return this.send('POST', `element/${id}/value`, { text });
  }
  refresh() { return this.send('POST', 'refresh', {}); }
  // The window's picture as PNG bytes.
  async screenshot() { return Buffer.from(await this.send('GET', 'screenshot'), 'base64'); }

  // Runs `body` (the text of an async function body) in the page and returns its result; a
  // rejection comes back as {rejected: value, type: typeof value}.
  async run(body, args = []) {
    const script = `const done = arguments[arguments.length - 1];
      const args = Array.prototype.slice.call(arguments, 0, -1);
      (async (...args) => { ${body} })(...args).then(
        (value) => done({ value }),
        (error) => done({ rejected: error instanceof Error ? String(error) : error, type: typeof error }));`;
    return this.send('POST', 'execute/async', { script, args });
  }

  // Calls the native side from the page of window `handle` through the bridge (`body` uses
  // `call(cmd, args)`); returns the result, throws on a rejection.
  async callIn(handle, body) {
    await this.switchTo(handle);
    const reply = await this.run(`${CALL} ${body}`);
    if ('rejected' in reply) throw new Error(String(reply.rejected));
    return reply.value;
  }

  close() { return this.send('DELETE', '').catch(() => {}); }
}

async function request(base, method, path, body, ms) {
  const response = await fetch(`${base}${path.replace(/\/$/, '')}`, {
    method,
    headers: body ? { 'Content-Type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
    signal: AbortSignal.timeout(ms),
  });
  const reply = await response.json();
  if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(reply.value)}`);
  return reply.value;
}

// Page-side helper text: a call through the bridge, unwrapped as the page module does.
export const CALL = `const call = async (cmd, a = {}) => {
  let reply = JSON.parse(await window.__QV_BRIDGE__.call(cmd, a));
  if (reply.ok && typeof reply.held === 'string') reply = await window.__QV_BRIDGE__.take(reply.held);
  if (!reply.ok) throw reply.error;
  return reply.value;
};`;

// Page-side helper text: waits until the main page has finished starting (its header shows), so
// that a test's own event sink is not replaced by the one the page installs for its listeners.
export const MAIN_READY = `for (let i = 0; i < 200 && !document.querySelector('header'); i++)
  await new Promise((r) => setTimeout(r, 50));`;
