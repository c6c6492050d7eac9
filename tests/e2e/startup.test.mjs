// Start-up of the real program without a display: everything up to the shell runs, then no
// display can be opened and the run ends with status 101. Database failures end it earlier with 1.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, describe, test } from 'node:test';

const binary = process.env.QV_PROGRAM;
const home = mkdtempSync(join(tmpdir(), 'qv-startup-'));

function start(env, program = binary) {
  const clean = { PATH: process.env.PATH, HOME: join(home, 'home'), ...env };
  const run = spawnSync(program, [], { env: clean, encoding: 'utf8', timeout: 30000 });
  return { status: run.status, out: run.stdout.split('\n'), err: run.stderr };
}

describe('start-up', { skip: !binary && 'QV_PROGRAM is not set' }, () => {
  after(() => rmSync(home, { recursive: true, force: true }));

  test('LOCALAPPDATA unset and APPDATA set: the data folder is under APPDATA', () => {
    const appdata = join(home, 'roaming');
    const run = start({ APPDATA: appdata });
    const db = join(appdata, 'quorvinel', 'prompts.db');
    assert.ok(run.out.includes(`Database path: "${db}"`), run.out.join('\n'));
    assert.ok(existsSync(db));
    assert.match(run.err, /^Cannot open X display /m);
    assert.equal(run.status, 101);
  });

  test('a database that cannot be opened: "Error: " on standard error, status 1, no shell', () => {
    const local = join(home, 'broken');
    mkdirSync(join(local, 'quorvinel', 'prompts.db'), { recursive: true });  // a folder, not a file
    const run = start({ LOCALAPPDATA: local });
    assert.equal(run.status, 1);
    assert.match(run.err, /^Error: /m);
    assert.ok(!run.out.includes('Starting the desktop shell application...'));
  });

  test('a damaged library with no snapshot to restore: the damage and the failure on standard error', () => {
    const local = join(home, 'damaged');
    mkdirSync(join(local, 'quorvinel'), { recursive: true });
    writeFileSync(join(local, 'quorvinel', 'prompts.db'), 'g'.repeat(8192));
    const run = start({ LOCALAPPDATA: local });
    const err = run.err.split('\n');
    assert.ok(err.includes('database corrupt: file is not a database; attempting restore'), run.err);
    assert.ok(err.includes('Failed to verify or restore database: no valid backup found'), run.err);
  });

  test('a saved hotkey without "vk" falls back with the parse message', () => {
    const local = join(home, 'hotkey');
    start({ LOCALAPPDATA: local });
    const db = join(local, 'quorvinel', 'prompts.db');
    execFileSync('sqlite3', [db, `CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
      INSERT OR REPLACE INTO settings VALUES ('hotkey', '{"ctrl":true,"shift":true,"alt":false}');`]);
    const run = start({ LOCALAPPDATA: local });
    const line = run.out.find((l) => l.startsWith('Failed to parse saved hotkey, using default: '));
    assert.ok(line, run.out.join('\n'));
    assert.match(line, /missing field `vk`/);
  });

  test('an old database beside the program is copied once', () => {
    const source = join(home, 'source');
    start({ LOCALAPPDATA: source });
    const old = join(source, 'quorvinel', 'prompts.db');
    execFileSync('sqlite3', [old, "INSERT INTO prompts (id, title, content, created_at, updated_at) VALUES ('old-1', 'Old', 'kept', '2024-01-01T00:00:00+00:00', '2024-01-01T00:00:00+00:00');"]);
    const folder = join(home, 'install');
    mkdirSync(folder);
    copyFileSync(binary, join(folder, 'quorvinel'));
    execFileSync('chmod', ['+x', join(folder, 'quorvinel')]);
    copyFileSync(old, join(folder, 'prompts.db'));

    const local = join(home, 'fresh');
    const db = join(local, 'quorvinel', 'prompts.db');
    const first = start({ LOCALAPPDATA: local }, join(folder, 'quorvinel'));
    assert.ok(first.out.includes(`Migrating database from "${join(folder, 'prompts.db')}" to "${db}"`), first.out.join('\n'));
    assert.ok(first.out.includes('Database migrated successfully'));
    assert.equal(execFileSync('sqlite3', [db, "SELECT title FROM prompts WHERE id = 'old-1';"], { encoding: 'utf8' }).trim(), 'Old');

    const second = start({ LOCALAPPDATA: local }, join(folder, 'quorvinel'));
    assert.ok(!second.out.some((l) => l.startsWith('Migrating database')), second.out.join('\n'));
  });
});
