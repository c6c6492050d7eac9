// A process and its descendants as the benchmarks count them: CPU time used, and memory counted
// as if the tree ran alone (every resident page once, shared or not, whoever else maps it: the
// physical frames of its mappings read from /proc/PID/pagemap, which needs root).
import { closeSync, openSync, readFileSync, readSync, readdirSync } from 'node:fs';

export function descendants(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) {
    try {
      for (const task of readdirSync(`/proc/${all[i]}/task`)) {
        const text = readFileSync(`/proc/${all[i]}/task/${task}/children`, 'utf8').trim();
        if (text) all.push(...text.split(/\s+/).map(Number));
      }
    } catch { /* gone */ }
  }
  return all;
}

const TICKS_PER_SECOND = 100;

// User and system time of the tree so far, in seconds (children that ended and were waited for
// count through their parent).
export function cpuSeconds(pid) {
  let ticks = 0;
  for (const p of descendants(pid)) {
    try {
      const fields = readFileSync(`/proc/${p}/stat`, 'utf8').replace(/^.*\) /, '').split(' ');
      // utime, stime, cutime, cstime: fields 14-17 of stat, 12-15 after the name.
      ticks += Number(fields[11]) + Number(fields[12]) + Number(fields[13]) + Number(fields[14]);
    } catch { /* gone */ }
  }
  return ticks / TICKS_PER_SECOND;
}

// The tree's CPU use at rest: processor seconds per second over `ms`.
export async function idleRate(pid, ms = 1000) {
  const from = cpuSeconds(pid);
  const started = Date.now();
  await new Promise((r) => setTimeout(r, ms));
  return (cpuSeconds(pid) - from) / ((Date.now() - started) / 1000);
}

// Waits until the tree has used no more than `idle` (its rate at rest, processor seconds per
// second) plus `share` of one processor over the last second (at most `limitMs`); returns the CPU
// seconds used from `from` (a cpuSeconds reading taken at `fromMs`) to then, less what the rate at
// rest accounts for.
export async function cpuUntilQuiet(pid, from, { idle = 0, share = 0.02, limitMs = 20000, fromMs = Date.now() } = {}) {
  const readings = [[Date.now(), cpuSeconds(pid)]];
  for (;;) {
    await new Promise((r) => setTimeout(r, 100));
    const now = [Date.now(), cpuSeconds(pid)];
    readings.push(now);
    const second = readings.find(([at]) => now[0] - at <= 1000);
    const seconds = (now[0] - second[0]) / 1000;
    const quiet = now[0] - readings[0][0] >= 1000 && now[1] - second[1] <= (idle + share) * seconds;
    if (quiet || now[0] - fromMs > limitMs) return now[1] - from - idle * ((now[0] - fromMs) / 1000);
  }
}

const PAGE = 4096;

// The physical frames resident in one process's mappings.
function framesOf(pid) {
  const frames = new Set();
  let maps, fd;
  try {
    maps = readFileSync(`/proc/${pid}/smaps`, 'utf8');
    fd = openSync(`/proc/${pid}/pagemap`, 'r');
  } catch { return frames; }
  try {
    // Only ranges with resident pages are read: a web process reserves tens of GB it never uses.
    const ranges = [...maps.matchAll(/^([0-9a-f]+)-([0-9a-f]+) [^\n]*\n(?:[A-Z][^\n]*\n)*?Rss:\s+(\d+) kB/gm)]
      .filter((m) => Number(m[3]) > 0);
    for (const [, start, end] of ranges) {
      const first = parseInt(start, 16) / PAGE;
      const count = (parseInt(end, 16) - parseInt(start, 16)) / PAGE;
      const buffer = Buffer.alloc(count * 8);
      readSync(fd, buffer, 0, buffer.length, first * 8);
      for (let i = 0; i < count; i++) {
        const high = buffer.readUInt32LE(i * 8 + 4);
        if (!(high & 0x80000000)) continue;  // not present
        frames.add((high & 0x7fffff) * 2 ** 32 + buffer.readUInt32LE(i * 8));
      }
    }
  } catch { /* gone while read */ } finally {
    closeSync(fd);
  }
  return frames;
}

function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

// The tree counted as if it ran alone: `bytes`, the distinct physical pages resident in its
// mappings, and `processes`, each process's own share in start order (its name and the bytes of
// the pages no other process of the tree maps: what the tree would lose without it).
export function aloneMemory(pid) {
  const perProcess = descendants(pid).sort((a, b) => a - b).map((p) => ({ pid: p, name: processName(p), frames: framesOf(p) }));
  const owners = new Map();
  for (const { frames } of perProcess) for (const frame of frames) owners.set(frame, (owners.get(frame) ?? 0) + 1);
  const processes = perProcess.map(({ pid: p, name, frames }) => {
    let own = 0;
    for (const frame of frames) if (owners.get(frame) === 1) own++;
    return { pid: p, name, bytes: own * PAGE };
  });
  return { bytes: owners.size * PAGE, processes };
}

// Bytes of the distinct physical pages resident in the tree's mappings.
export function aloneBytes(pid) {
  return aloneMemory(pid).bytes;
}
