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
  // With `known` (the tag of the reply the page holds for `cmd`, "" for none) the shell answers
  // {"ok":true,"tag":T,"value":V}, or {"ok":true,"tag":T,"kept":true} when T is `known`.
  call(cmd: string, args: unknown, known?: string): Promise<string>;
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

// The last successful reply of each command read through invokeKept: its tag (the shell's, or a
// fingerprint of the text where the bridge gives none) and the value parsed from it. Only the tag is
// kept, so the page holds one copy of the value.
const keptReplies = new Map<string, { tag: string; value: unknown }>();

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

const TAG_HEAD = '{"ok":true,"tag":"';
const KEPT_TAIL = '","kept":true}';

// The shell's tag at the head of a tagged reply, read without parsing the rest.
function shellTag(text: string): string | undefined {
  if (!text.startsWith(TAG_HEAD)) return undefined;
  const end = text.indexOf('"', TAG_HEAD.length);
  return end < 0 ? undefined : text.slice(TAG_HEAD.length, end);
}

// invoke for the lists a page reloads whenever the library may have changed: a reply with the same
// value as the command's last one gives back the very value parsed then, without sending or
// parsing it again, so a page can see that nothing changed (the same object) and keep what it
// shows.
export async function invokeKept<T = unknown, C extends Command = Command>(
  cmd: C,
  args: CommandArgs<NoInfer<C>> = {} as CommandArgs<C>,
): Promise<T> {
  const known = keptReplies.get(cmd);
  let text = await bridge().call(cmd, args, known?.tag ?? "");
  let tag = shellTag(text);
  const kept = keptReplies.get(cmd);
  if (tag !== undefined && text.length === TAG_HEAD.length + tag.length + KEPT_TAIL.length) {
    if (kept && kept.tag === tag) return kept.value as T;
    // The value was dropped while the call was out: ask for it whole.
    text = await bridge().call(cmd, args, "");
    tag = shellTag(text);
  }
  tag ??= replyFingerprint(text);
  if (kept && kept.tag === tag) return kept.value as T;
  const reply = JSON.parse(text) as Reply;
  if (!reply.ok) {
    keptReplies.delete(cmd);
    throw reply.error;
  }
  keptReplies.set(cmd, { tag, value: reply.value });
  return reply.value as T;
}

export function installEventSink(sink: (message: string) => void): void {
  bridge().setEventSink(sink);
}
