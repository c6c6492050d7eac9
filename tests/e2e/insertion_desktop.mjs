// The real program on a private desktop with an accessibility bus and real paste targets: the
// GTK text probe (a text view and a password entry, writing what they hold to files) and a stock
// xterm, which pastes the primary selection on Shift+Insert, writing what it receives to a file. xclip stands in for the user's other clipboard programs. Shared by the
// end-to-end tests and the insertion benchmark.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

import { lineMatching, startDesktop, startDriver, startProcess, stopProcess } from './desktop.mjs';
import { CALL, Session } from './webdriver.mjs';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitUntil(check, what, ms = 30000, pause = 20) {
  const deadline = Date.now() + ms;
  while (!check()) {
    if (Date.now() > deadline) throw new Error(`${what} not within ${ms} ms`);
    await sleep(pause);
  }
}

const readOr = (path, fallback) => (existsSync(path) ? readFileSync(path, 'utf8') : fallback);

// Whether `command` is on the PATH, for the targets a machine may lack.
export const installed = (command) => {
  try {
    execFileSync('sh', ['-c', `command -v ${command}`], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
};

export class InsertionDesktop {
  static async start({ program, probe }) {
    const self = new InsertionDesktop();
    self.desktop = await startDesktop();
    const env = { ...self.desktop.env, HOME: self.desktop.home, LANG: 'C.UTF-8' };
    delete env.NO_AT_BRIDGE; // the targets expose their controls to the password guard
    self.probeEnv = env;
    startProcess('/usr/libexec/at-spi-bus-launcher', ['--launch-immediately'], { env, stdio: 'ignore' });
    self.typedFile = join(self.desktop.home, 'typed.txt');
    self.terminalFile = join(self.desktop.home, 'xterm.txt');
    self.probe = startProcess(probe, ['--out', self.typedFile], { env, stdio: ['pipe', 'pipe', 'ignore'] });
    self.probeWindow = Number((await lineMatching(self.probe.stdout, /^ready (\d+)/, 'text probe'))[1]);
    startProcess('xterm', ['-title', 'qv-xterm', '-u8',
      '-e', 'sh', '-c', `stty raw -echo icrnl; exec cat > ${self.terminalFile}`],
    { env, stdio: 'ignore' });
    self.xtermWindow = Number(self.x11('xdotool', ['search', '--sync', '--name', 'qv-xterm'])
      .trim().split('\n')[0]);

    const driver = await startDriver(self.desktop.env);
    self.session = await Session.create(driver.base, { browserName: 'quorvinel', binary: program });
    self.handle = await self.session.handlesByLabel();
    const created = await self.inPage('main', `await call("init_app");
      return call("create_prompt", {request: {title: "Pasted", content: "c", tags: []}});`);
    self.promptId = created.value.id;
    return self;
  }

  async stop() {
    await this.session?.close();
    this.desktop?.stop();
  }

  x11(command, args, input) {
    return execFileSync(command, args, { env: this.desktop.env, input, timeout: 30000 }).toString();
  }

  // The first window whose name matches `pattern` (xdotool's --name), or 0 while there is none:
  // xdotool's search also fails when a window it looks at goes away meanwhile.
  windowNamed(pattern) {
    try {
      return Number(this.x11('xdotool', ['search', '--name', pattern]).trim().split('\n')[0]) || 0;
    } catch {
      return 0;
    }
  }

  // What another program reads from the clipboard now, or null when it holds no text.
  clipboardText() {
    return this.selectionText('clipboard');
  }

  // What another program reads from the primary selection now, or null when it holds no text.
  primaryText() {
    return this.selectionText('primary');
  }

  selectionText(selection) {
    try {
      return execFileSync('xclip', ['-selection', selection, '-o'],
        { env: this.desktop.env, timeout: 30000, stdio: ['ignore', 'pipe', 'ignore'] }).toString();
    } catch {
      return null;
    }
  }

  // Another program copies `text` and serves it until someone else copies; stop it with
  // stopProcess once done.
  async copyElsewhere(text, { wait = true } = {}) {
    const owner = startProcess('xclip', ['-selection', 'clipboard', '-i', '-quiet'],
      { env: this.desktop.env, stdio: ['pipe', 'ignore', 'ignore'] });
    owner.stdin.end(text);
    if (wait) await waitUntil(() => this.clipboardText() === text, 'the copy');
    return owner;
  }

  // Waits until the clipboard no longer holds `pasted`: the paste that put it there has had its
  // restore, so the next pick is not refused as one still under way.
  async untilRestored(pasted, ms = 30000) {
    await waitUntil(() => this.clipboardText() !== pasted,
      `the clipboard restored after the paste of ${JSON.stringify(pasted)}`, ms, 50);
  }

  // A clipboard history as most desktops run one (copyq, diodon, parcellite): `probe` (the clipboard
  // manager probe) asks every new clipboard owner for its formats and its text at once, as a second
  // requester beside the target. Stop it with stopProcess.
  async startClipboardHistory(probe) {
    const history = startProcess(probe, ['--watch'], { env: this.desktop.env, stdio: ['ignore', 'pipe', 'ignore'] });
    await lineMatching(history.stdout, /^ready$/, 'the clipboard history');
    history.fetches = 0;
    history.stdout.on('data', (chunk) => { history.fetches += (String(chunk).match(/^fetched /gm) || []).length; });
    return history;
  }

  async emptyClipboard() {
    stopProcess(await this.copyElsewhere('gone soon'));
    await waitUntil(() => this.clipboardText() === null, 'an empty clipboard');
  }

  // Sends the probe a line ("clear", "focus password", "focus text") and waits until it is done.
  async probeCommand(line) {
    const ready = lineMatching(this.probe.stdout, /^ready (\d+)/, 'text probe');
    this.probe.stdin.write(`${line}\n`);
    await ready;
  }

  probeText() { return readOr(this.typedFile, ''); }
  passwordText() { return readOr(`${this.typedFile}.password`, ''); }
  terminalText() { return readOr(this.terminalFile, ''); }

  activate(window) { this.x11('xdotool', ['windowactivate', '--sync', String(window)]); }
  // 0 while no window is active: the window manager clears the property for a moment as it moves
  // the focus, and xdotool then fails.
  activeWindow() {
    try { return Number(this.x11('xdotool', ['getactivewindow']).trim()); } catch { return 0; }
  }

  async inPage(label, body, args = []) {
    await this.session.switchTo(this.handle[label]);
    return this.session.run(CALL + body, args);
  }

  // What a press of the hotkey over `window` and a pick in the palette do: the palette comes up
  // over the window (which is recorded as the target) and the page asks for the insertion.
  async showPaletteOver(window) {
    this.activate(window);
    await this.inPage('main', 'return call("show_palette");');
  }

  insertAndHide(text, id = this.promptId) {
    return this.inPage('palette', 'return call("insert_and_hide", {id: args[0], text: args[1]});', [id, text]);
  }

  // A press of the hotkey (Ctrl+Shift+Space) over `window`: the hotkey thread records it as the
  // target and brings up the palette, which takes the focus.
  async pressHotkeyOver(window) {
    if (!this.hotkeyRegistered) {
      const registered = await this.inPage('main', 'return call("register_hotkey");');
      if (registered.rejected) throw new Error(`register_hotkey: ${registered.rejected}`);
      this.hotkeyRegistered = true;
    }
    this.activate(window);
    this.x11('xdotool', ['key', 'ctrl+shift+space']);
    await waitUntil(() => this.activeWindow() !== window, 'the palette over the window');
  }

  async pick(window, text) {
    await this.showPaletteOver(window);
    return this.insertAndHide(text);
  }

  async usageCount() {
    const listed = await this.inPage('main', 'return call("list_prompts");');
    return listed.value.find((p) => p.id === this.promptId).usage_count;
  }
}
