// Installing an update end to end: a copy of the built program in a temporary folder, a minisign
// key pair and a certificate authority made here, a loopback HTTPS server that offers a newer
// version, and the program driven through WebKitWebDriver with its updater pointed at that server.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  chmodSync, chownSync, copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, readlinkSync, rmSync,
  writeFileSync,
} from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { killTree, programPids, startDesktop, startDriver } from './desktop.mjs';
import { CALL, Session } from './webdriver.mjs';
import { until as waitUntil } from './x11_tools.mjs';

const binary = process.env.QV_PROGRAM;
const keygen = process.env.QV_KEYGEN;
const signer = process.env.QV_SIGNER;
const makeCerts = process.env.QV_MAKE_TEST_CERTS;
const START = '=== Quorvinel Starting ===';

const until = (check, what, ms = 30000) => waitUntil(check, what, ms);

function alive(pid) {
  try {
    return readFileSync(`/proc/${pid}/stat`, 'utf8').split(' ')[2] !== 'Z';
  } catch {
    return false;
  }
}

let home;
let desktop;
let server;
let session;
let driver;
let driverEnv;
let mainHandle;
const lines = [];
const restarted = new Set();  // PIDs of programs the update started; stopped in after()
const served = { manifest: null, package: null };
let manifestFor;  // the manifest offering the package with a given signature

function keyPair(name) {
  const secret = join(home, `${name}.key`);
  return { secret, pubkey: execFileSync(keygen, [secret], { encoding: 'utf8' }).trim() };
}
function sign(key, file) {
  return execFileSync(signer, [key.secret, file, '--release', '0.6.0', 'linux-x86_64'], { encoding: 'utf8' }).trim();
}

describe('installing an update', {
  skip: (!binary || !keygen || !signer || !makeCerts) && 'QV_PROGRAM, QV_KEYGEN, QV_SIGNER or QV_MAKE_TEST_CERTS is not set',
  concurrency: false,
}, () => {
  let installed;
  let original;
  let newer;
  let ours;
  let stranger;
  let packageFile;
  let leftover;

  before(async () => {
    home = mkdtempSync(join(tmpdir(), 'qv-update-'));
    mkdirSync(join(home, 'install'));
    mkdirSync(join(home, 'tls'));
    installed = join(home, 'install', 'quorvinel');
    copyFileSync(binary, installed);
    chmodSync(installed, 0o755);
    // What an install killed in an earlier run left beside the program.
    leftover = join(home, 'install', '.quorvinel.update-K1lled');
    writeFileSync(leftover, 'half a download');
    original = readFileSync(installed);
    // The same program with a few bytes more: an ELF runs with trailing bytes, and the file tells
    // which copy is installed.
    newer = Buffer.concat([original, Buffer.from('\nquorvinel-update-e2e\n')]);
    packageFile = join(home, 'package');
    writeFileSync(packageFile, newer);
    ours = keyPair('ours');
    stranger = keyPair('stranger');

    execFileSync(makeCerts, [join(home, 'tls')], { timeout: 30000 });
    server = createServer({
      key: readFileSync(join(home, 'tls', 'server.key')),
      cert: readFileSync(join(home, 'tls', 'server.pem')),
    }, (request, response) => {
      const body = request.url === '/latest.json' ? served.manifest : request.url === '/package' ? served.package : null;
      response.writeHead(body ? 200 : 404);
      response.end(body ?? 'not found');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    const origin = `https://127.0.0.1:${server.address().port}`;
    served.package = newer;
    manifestFor = (signature) => JSON.stringify({
      version: '0.6.0',
      notes: 'End to end',
      pub_date: '2025-01-02T03:04:05Z',
      platforms: { 'linux-x86_64': { url: `${origin}/package`, signature } },
    });

    desktop = await startDesktop();
    driverEnv = {
      ...desktop.env,
      QV_UPDATE_ENDPOINT: `${origin}/latest.json`,
      QV_UPDATER_PUBKEY: ours.pubkey,
      QV_UPDATE_CA_FILE: join(home, 'tls', 'ca.pem'),
    };
    driver = await startDriver(driverEnv, { stdout: 'pipe' });
    let rest = '';
    driver.stdout.setEncoding('utf8');
    driver.stdout.on('data', (chunk) => {
      const parts = (rest + chunk).split('\n');
      rest = parts.pop();
      lines.push(...parts);
    });
    session = await Session.create(driver.base, { browserName: 'quorvinel', binary: installed });
    mainHandle = (await session.handlesByLabel()).main;
  });

  after(async () => {
    for (const pid of restarted) killTree(pid, 'SIGKILL');
    await session?.close();
    desktop?.stop();
    server?.close();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  const inMain = async (body) => {
    await session.switchTo(mainHandle);
    return session.run(CALL + body);
  };

  test('the download a killed install left is gone once the program has started', () => {
    assert.ok(!existsSync(leftover));
  });

  test('a package signed with another key is refused; the program is unchanged and keeps running', async () => {
    served.manifest = manifestFor(sign(stranger, packageFile));
    const refused = await inMain('return call("install_update");');
    assert.equal(refused.type, 'string');
    assert.match(refused.rejected, /^The update package was signed with another key \(key id [0-9A-F]{16}, expected [0-9A-F]{16}\)\.$/);
    assert.ok(readFileSync(installed).equals(original));
    assert.deepEqual(await inMain('return call("check_for_updates");'),
      { value: { version: '0.6.0', body: 'End to end', date: '2025-01-02 3:04:05.0 +00:00:00' } });
  });

  test('a program installed where its user cannot write refuses a good package and stays as it was', async () => {
    // The program as a system-wide install is to its users: root's folder, run as nobody, with a
    // home and runtime folder of its own and no session bus (root's would not let it in).
    const user = join(home, 'user');
    for (const dir of [user, join(user, 'runtime')]) {
      mkdirSync(dir, { mode: 0o700 });
      chownSync(dir, 65534, 65534);
    }
    chmodSync(home, 0o755);
    const asNobody = join(home, 'as-nobody');
    writeFileSync(asNobody, `#!/bin/sh
exec setpriv --reuid=65534 --regid=65534 --clear-groups env -u DBUS_SESSION_BUS_ADDRESS \
  HOME=${user} LOCALAPPDATA=${user}/data XDG_RUNTIME_DIR=${user}/runtime ${installed} "$@"
`, { mode: 0o755 });
    served.manifest = manifestFor(sign(ours, packageFile));
    const otherDriver = await startDriver(driverEnv);
    const other = await Session.create(otherDriver.base, { browserName: 'quorvinel', binary: asNobody });
    try {
      const handles = await other.handlesByLabel();
      await other.switchTo(handles.main);
      assert.deepEqual(await other.run(CALL + 'return call("install_update");'), {
        rejected: `Cannot write the update into the program's folder ${join(home, 'install')}: Permission denied.`,
        type: 'string',
      });
      assert.ok(readFileSync(installed).equals(original));
      assert.deepEqual(readdirSync(join(home, 'install')), ['quorvinel']);
    } finally {
      await other.close();
      killTree(otherDriver.pid, 'SIGKILL');
    }
  });

  test('a good package replaces the program; the old process ends and the new one starts', async () => {
    const [oldPid] = programPids(driver.pid);
    assert.ok(oldPid && alive(oldPid));
    const startsBefore = lines.filter((l) => l === START).length;
    served.manifest = manifestFor(sign(ours, packageFile));
    // The page gets no answer: the process ends. It may end before WebDriver has passed on this
    // script's own reply, which then comes back as the session's end.
    await session.switchTo(mainHandle);
    await session.execute('window.__QV_BRIDGE__.call("install_update", {}); return null;')
      .catch((error) => { if (!/page crash or hang/.test(error.message)) throw error; });

    const line = await until(() => lines.find((l) => l.startsWith('Restarting with the installed update (process ')), 'restart line');
    const newPid = Number(/\(process (\d+)\)/.exec(line)[1]);
    restarted.add(newPid);
    assert.notEqual(newPid, oldPid);
    assert.ok(readFileSync(installed).equals(newer));
    await until(() => !alive(oldPid), 'the old process ends');
    await until(() => lines.filter((l) => l === START).length > startsBefore, 'the new start line');
    assert.ok(alive(newPid));
    assert.equal(readlinkSync(`/proc/${newPid}/exe`), installed);
    assert.ok(readFileSync(`/proc/${newPid}/cmdline`, 'utf8').split('\0').includes('--automation'));
  });
});
