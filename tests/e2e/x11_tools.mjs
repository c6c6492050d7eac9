// What the end-to-end tests ask of the private desktop: bounded waits, and the X11 tools that find
// windows and tell which one is shown and active.
import { execFileSync } from 'node:child_process';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `check` until it gives a true value, which it returns; fails after `ms`.
export async function until(check, what, ms = 30000) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${ms} ms`);
    await sleep(20);
  }
}

// The tools bound to a desktop's environment (`startDesktop().env`).
export function x11Tools(env) {
  const x = (...args) => execFileSync(args[0], args.slice(1), { env, encoding: 'utf8', timeout: 30000 });
  return {
    // Runs a program on the desktop and returns its standard output.
    x,
    // The newest window titled exactly `title`, or 0.
    windowOf(title) {
      try {
        const ids = x('xdotool', 'search', '--name', `^${title}$`).trim().split('\n').filter(Boolean);
        return ids.length ? Number(ids[ids.length - 1]) : 0;
      } catch {
        return 0;  // xdotool exits 1 when nothing matches
      }
    },
    // Whether the window is on screen: mapped, and not shaped to nothing (as a window is while its
    // program draws it unseen). xwininfo walks up to the window's frame, which fails with "Can't
    // query window tree" when the window manager changes a frame at that moment: such a failure is
    // asked again.
    viewable(id) {
      for (let attempt = 1; ; attempt++) {
        try {
          const info = x('xwininfo', '-shape', '-id', String(id));
          return /Map State: IsViewable/.test(info) && !/Window shape extents:\s+0x0\b/.test(info);
        } catch (error) {
          if (attempt === 3 || !/query window tree|Bad Window|Bad Drawable/.test(String(error.stderr))) throw error;
        }
      }
    },
    activeWindow() {
      const m = /window id # (0x[0-9a-f]+)/.exec(x('xprop', '-root', '_NET_ACTIVE_WINDOW'));
      return m ? Number(m[1]) : 0;
    },
  };
}
