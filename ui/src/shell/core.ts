// The page side of the shell's command bridge. The shell places the bridge object under
// BRIDGE_GLOBAL in the top frame of every page before the page's scripts run; a call's reply
// arrives as the text {"ok":true,"value":V} or {"ok":false,"error":E}, which invoke unwraps so that a
// failure rejects with the plain error value (usually a string), never an Error object.
import type { Command, CommandArgs } from "./contract";

export const BRIDGE_GLOBAL = "__QV_BRIDGE__";

// Where the shell serves its pages, scheme and host (shell/gtk/link_policy.h says the same).
export const SHELL_PAGE_ORIGIN = "qv://localhost";

export interface Bridge {
  readonly label: string;
  // The origin that receives the usage statistics, as the shell's policy allows it.
  readonly websiteOrigin?: string;
  call(cmd: string, args: unknown): Promise<string>;
  setEventSink(sink: ((message: string) => void) | null): void;
}

type Reply = { ok: true; value: unknown } | { ok: false; error: unknown };

// The bridge, or undefined outside the shell (a plain browser, a test without a fake).
export function findBridge(): Bridge | undefined {
  return (globalThis as Record<string, unknown>)[BRIDGE_GLOBAL] as Bridge | undefined;
}

// Outside the shell the access itself fails, so the promise rejects with the engine's TypeError.
function bridge(): Bridge {
  return (globalThis as Record<string, unknown>)[BRIDGE_GLOBAL] as Bridge;
}

export async function invoke<T = unknown, C extends Command = Command>(
  cmd: C,
  args: CommandArgs<NoInfer<C>> = {} as CommandArgs<C>,
): Promise<T> {
  const text = await bridge().call(cmd, args);
  const reply = JSON.parse(text) as Reply;
  if (reply.ok) return reply.value as T;
  throw reply.error;
}

// The last successful reply of each command read through invokeKept: its text's fingerprint and
// the value parsed from it. Only the fingerprint is kept, so the page holds one copy of the value.
const keptReplies = new Map<string, { fingerprint: string; value: unknown }>();

// The text's length and two 32-bit FNV-1a lanes over its UTF-16 code units: two different reply
// texts give the same fingerprint about once in 2^64.
export function replyFingerprint(text: string): string {
  let a = 0x811c9dc5;
  let b = 0x9747b28c;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    a = Math.imul(a ^ unit, 0x01000193);
    b = Math.imul(b ^ unit, 0x5bd1e995);
  }
  return `${text.length}:${a >>> 0}:${b >>> 0}`;
}

// invoke for the lists a page reloads whenever the library may have changed: a reply whose text is
// the same as the command's last one gives back the very value parsed then, without parsing it
// again, so a page can see that nothing changed (the same object) and keep what it shows.
export async function invokeKept<T = unknown, C extends Command = Command>(
  cmd: C,
  args: CommandArgs<NoInfer<C>> = {} as CommandArgs<C>,
): Promise<T> {
  const text = await bridge().call(cmd, args);
  const fingerprint = replyFingerprint(text);
  const kept = keptReplies.get(cmd);
  if (kept && kept.fingerprint === fingerprint) return kept.value as T;
  const reply = JSON.parse(text) as Reply;
  if (!reply.ok) {
    keptReplies.delete(cmd);
    throw reply.error;
  }
  keptReplies.set(cmd, { fingerprint, value: reply.value });
  return reply.value as T;
}

export function installEventSink(sink: (message: string) => void): void {
  bridge().setEventSink(sink);
}
