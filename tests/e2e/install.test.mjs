// The install step end to end: `cmake --install` of the built tree into a temporary prefix, every
// file it puts there, and the installed program on a private desktop (with a stand-in tray host)
// showing the theme's icon and the class its desktop entry names.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { killTree, startDesktop, track } from './desktop.mjs';
import { until, x11Tools } from './x11_tools.mjs';

const buildDir = process.env.QV_BUILD_DIR;
const binary = process.env.QV_PROGRAM;
const watcherBinary = process.env.QV_FAKE_WATCHER;
const appId = process.env.QV_APP_ID;
const iconTool = process.env.QV_BUNDLE_ICONS;
const MAIN_TITLE = 'Quorvinel - Prompt Manager';

let prefix;

function filesUnder(folder) {
  return readdirSync(folder, { recursive: true, withFileTypes: true })
    .filter((entry) => entry.isFile())
    .map((entry) => relative(folder, join(entry.parentPath ?? entry.path, entry.name)))
    .sort();
}

// Width, height, bit depth and colour type from a PNG's header chunk.
function pngHeader(file) {
  const bytes = readFileSync(file);
  assert.ok(bytes.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10])), `${file} is a PNG`);
  assert.equal(bytes.toString('latin1', 12, 16), 'IHDR');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20), depth: bytes[24], colour: bytes[25] };
}

function entryKeys(file) {
  const keys = {};
  for (const line of readFileSync(file, 'utf8').split('\n').slice(1)) {
    const at = line.indexOf('=');
    if (at > 0) keys[line.slice(0, at)] = line.slice(at + 1);
  }
  return keys;
}

describe('installing', {
  skip: (!buildDir || !binary || !watcherBinary || !appId) && 'QV_BUILD_DIR, QV_PROGRAM, QV_FAKE_WATCHER or QV_APP_ID is not set',
  concurrency: false,
}, () => {
  const entryFile = () => join(prefix, 'share', 'applications', `${appId}.desktop`);

  before(() => {
    prefix = mkdtempSync(join(tmpdir(), 'qv-install-'));
    execFileSync('cmake', ['--install', buildDir, '--prefix', prefix], { stdio: 'ignore', timeout: 60000 });
  });
  after(() => {
    if (prefix) rmSync(prefix, { recursive: true, force: true });
  });

  test('puts the program, its desktop entry and its icons under the prefix, and nothing else', () => {
    const icons = { '32x32': 32, '128x128': 128, '128x128@2': 256 };
    assert.deepEqual(filesUnder(prefix), [
      'bin/quorvinel',
      `share/applications/${appId}.desktop`,
      ...Object.keys(icons).map((folder) => `share/icons/hicolor/${folder}/apps/${appId}.png`),
    ].sort());

    assert.ok(readFileSync(join(prefix, 'bin', 'quorvinel')).equals(readFileSync(binary)));
    assert.equal(statSync(join(prefix, 'bin', 'quorvinel')).mode & 0o777, 0o755);

    for (const [folder, size] of Object.entries(icons)) {
      assert.deepEqual(pngHeader(join(prefix, 'share', 'icons', 'hicolor', folder, 'apps', `${appId}.png`)),
        { width: size, height: size, depth: 8, colour: 6 }, folder);
    }

    const validated = spawnSync('desktop-file-validate', [entryFile()], { encoding: 'utf8', timeout: 10000 });
    assert.equal(validated.status, 0, validated.stdout + validated.stderr);
    assert.equal(validated.stdout + validated.stderr, '');
    const keys = entryKeys(entryFile());
    assert.equal(keys.Exec, join(prefix, 'bin', 'quorvinel'));
    assert.equal(keys.Icon, appId);
    assert.equal(keys.StartupWMClass, appId);
    for (const key of ['Name', 'Comment', 'Categories']) assert.ok(keys[key], key);
  });

  describe('on a desktop', () => {
    let desktop;
    let watcher;
    let x;
    let windowOf;

    before(async () => {
      desktop = await startDesktop();
      ({ x, windowOf } = x11Tools(desktop.env));
      watcher = track(spawn(watcherBinary, [], { env: desktop.env, stdio: ['ignore', 'pipe', 'inherit'] }), 'watcher');
      watcher.lines = [];
      watcher.stdout.setEncoding('utf8');
      watcher.stdout.on('data', (chunk) => watcher.lines.push(...chunk.split('\n').filter(Boolean)));
      await until(() => watcher.lines.includes('READY'), 'tray host');
    });
    after(() => desktop?.stop());

    // The installed program finds its images in the theme; the build's program (with no install in
    // the data folders it searches) shows the built-in 32 x 32 icon, the tray's written to a file.
    const cases = [
      { name: 'installed', program: () => join(prefix, 'bin', 'quorvinel'), dataDirs: () => `${prefix}/share:/usr/share`,
        trayIcon: (icon) => icon === appId, windowIcons: [32, 128] },
      { name: 'not installed', program: () => binary, dataDirs: () => '/usr/share',
        trayIcon: (icon) => icon.endsWith('/tray.png'), windowIcons: [32] },
    ];
    for (const c of cases) {
      test(`${c.name}: the windows carry the entry's class and the icon; so does the tray`, async () => {
        watcher.lines.length = 0;
        const program = track(spawn(c.program(), [], {
          env: { ...desktop.env, XDG_DATA_DIRS: c.dataDirs(), XDG_DATA_HOME: join(desktop.home, 'data') },
          stdio: ['ignore', 'ignore', 'inherit'],
        }), 'quorvinel');
        try {
          const main = await until(() => windowOf(MAIN_TITLE), 'main window', 30000);
          assert.equal(x('xprop', '-id', String(main), 'WM_CLASS').trim(),
            `WM_CLASS(STRING) = "${appId}", "${entryKeys(entryFile()).StartupWMClass}"`);
          const sizes = [...x('xprop', '-id', String(main), '_NET_WM_ICON').matchAll(/Icon \((\d+) x \1\)/g)]
            .map((m) => Number(m[1]));
          assert.deepEqual([...new Set(sizes)].sort((a, b) => a - b), c.windowIcons);

          const item = await until(() => watcher.lines.find((l) => l.startsWith('ITEM ')), 'tray item', 30000);
          const [, name, path] = item.split(' ');
          const reply = x('gdbus', 'call', '--session', '--dest', name, '--object-path', path, '--method',
            'org.freedesktop.DBus.Properties.Get', 'org.kde.StatusNotifierItem', 'IconName');
          const icon = /<'([^']*)'>/.exec(reply)[1];
          assert.ok(c.trayIcon(icon), `tray icon ${icon}`);
        } finally {
          killTree(program.pid, 'SIGKILL');
          await until(() => program.exitCode !== null || program.signalCode !== null, 'program ends');
        }
      });
    }
  });
});

// The tool that makes the theme's images takes the configuration's own image files where they exist.
describe('the theme\'s images from given files', {
  skip: (!iconTool || !appId) && 'QV_BUNDLE_ICONS or QV_APP_ID is not set',
}, () => {
  let work;
  before(() => { work = mkdtempSync(join(tmpdir(), 'qv-icons-')); });
  after(() => { if (work) rmSync(work, { recursive: true, force: true }); });

  const run = (config, out) => spawnSync(iconTool, [config, out], { encoding: 'utf8', timeout: 30000 });
  const image = (out, folder) => join(out, folder, 'apps', `${appId}.png`);

  test('a given image is taken as it is and the others drawn; one of another size or no PNG stops', () => {
    const drawn = join(work, 'drawn');
    assert.equal(run(join(work, 'none'), drawn).status, 0);
    const drawn32 = readFileSync(image(drawn, '32x32'));
    const given32 = Buffer.concat([drawn32, Buffer.from('given')]);  // a PNG reader stops at its end

    const cases = [
      { name: 'given', files: { '32x32.png': given32 }, status: 0, stderr: '',
        out: { '32x32': given32, '128x128': readFileSync(image(drawn, '128x128')) } },
      { name: 'other size', files: { '128x128.png': drawn32 }, status: 1,
        stderr: (config) => `qv_bundle_icons: ${config}/icons/128x128.png is 32x32, not 128x128\n` },
      { name: 'no PNG', files: { '32x32.png': 'not an image' }, status: 1,
        stderr: (config) => `qv_bundle_icons: ${config}/icons/32x32.png is not a PNG image: Not a PNG file\n` },
    ];
    for (const c of cases) {
      const config = join(work, c.name);
      mkdirSync(join(config, 'icons'), { recursive: true });
      for (const [name, bytes] of Object.entries(c.files)) writeFileSync(join(config, 'icons', name), bytes);
      const out = join(work, `${c.name}-out`);
      const result = run(config, out);
      assert.equal(result.status, c.status, c.name);
      assert.equal(result.stderr, typeof c.stderr === 'function' ? c.stderr(config) : c.stderr, c.name);
      for (const [folder, bytes] of Object.entries(c.out ?? {})) assert.ok(readFileSync(image(out, folder)).equals(bytes), `${c.name} ${folder}`);
    }
  });
});
