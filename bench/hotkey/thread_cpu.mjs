// Where a process tree's CPU time goes, thread by thread: a reading of every thread's user and
// system time, and the difference of two readings summed by process and thread name, largest
// first (threads of one name in one process, such as a pool's workers, are summed together).
import { readFileSync, readdirSync } from 'node:fs';

import { descendants } from '../common/process_tree.mjs';

const TICKS_PER_SECOND = 100;

const nameAndTimes = (text) => {
  const close = text.lastIndexOf(')');
  const fields = text.slice(close + 2).split(' ');
  return [text.slice(text.indexOf('(') + 1, close), Number(fields[11]) + Number(fields[12])];
};

// Ticks used so far by each thread of the tree, keyed "process/thread id".
export function threadTicks(pid) {
  const ticks = new Map();
  for (const p of descendants(pid)) {
    try {
      const [process] = nameAndTimes(readFileSync(`/proc/${p}/stat`, 'utf8'));
      for (const task of readdirSync(`/proc/${p}/task`)) {
        const [thread, used] = nameAndTimes(readFileSync(`/proc/${p}/task/${task}/stat`, 'utf8'));
        ticks.set(`${p}/${task}`, { process: `${process}[${p}]`, thread, used });
      }
    } catch { /* gone */ }
  }
  return ticks;
}

// Seconds used between two readings, by process and thread name, largest first.
export function threadShares(before, after) {
  const sums = new Map();
  for (const [key, { process, thread, used }] of after) {
    const spent = used - (before.get(key)?.used ?? 0);
    if (spent <= 0) continue;
    const name = `${process} ${thread}`;
    sums.set(name, (sums.get(name) ?? 0) + spent / TICKS_PER_SECOND);
  }
  return [...sums].sort((a, b) => b[1] - a[1]);
}
