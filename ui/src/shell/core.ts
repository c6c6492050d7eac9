// The page side of the shell's command bridge. The shell places the bridge object under
// BRIDGE_GLOBAL in the top frame of every page before the page's scripts run; a call's reply
// arrives as the text {"ok":true,"value":V} or {"ok":false,"error":E}, which invoke unwraps so that a
// failure rejects with the plain error value (usually a string), never an Error object. A long
// reply's text stays with the shell, which answers {"ok":true,"held":NAME} instead: the bridge
// fetches it and parses it from its bytes, so that neither side makes a script string of it that
// would wait for its engine's collector.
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
  // The reply held under `name`, parsed; rejects when the shell holds none of that name for this
  // page (each is given once).
  take?(name: string): Promise<unknown>;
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

const HELD_HEAD = '{"ok":true,"held":"';

// The reply a held-reply notice names, fetched from the shell.
async function heldReply(cmd: string, text: string): Promise<unknown> {
  const { held } = JSON.parse(text) as { held: string };
  const take = bridge().take;
  try {
    if (!take) throw new TypeError("no take");
    return await take(held);
  } catch {
    throw `${cmd}: the shell's reply could not be read`;
  }
}

export async function invoke<T = unknown, C extends Command = Command>(
  cmd: C,
  args: CommandArgs<NoInfer<C>> = {} as CommandArgs<C>,
): Promise<T> {
  const text = await bridge().call(cmd, args);
  const reply = (text.startsWith(HELD_HEAD) ? await heldReply(cmd, text) : JSON.parse(text)) as Reply;
  if (reply.ok) return reply.value as T;
  throw reply.error;
}

// The last successful reply of each command read through invokeKept: its tag (the shell's, or a
// fingerprint of the text where the bridge gives none) and the value parsed from it, which the
// shell's edits of a list apply to. Only the tag is kept of the text, so the page holds one copy of
// the value.
const keptReplies = new Map<string, { tag: string; value: unknown }>();

// The text's length and two 32-bit FNV-1a lanes over its UTF-16 code units: two different reply
// texts give the same fingerprint about once in 2^64.
function replyFingerprint(text: string): string {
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

type ListEdit = { keep: [number, number] } | { add: unknown[] };
type TaggedReply =
  | { ok: true; tag: string; kept: true }
  | { ok: true; tag: string; from: string; length: number; edits: ListEdit[] }
  | { ok: true; tag: string; value: unknown };

// The list the edits make of `held`, or undefined when they do not fit it.
function applyEdits(held: readonly unknown[], edits: ListEdit[], length: number): unknown[] | undefined {
  const list: unknown[] = [];
  for (const edit of edits) {
    if ("add" in edit) {
      for (const element of edit.add) list.push(element);
      continue;
    }
    const [from, to] = edit.keep;
    if (!(from >= 0 && from <= to && to <= held.length)) return undefined;
    for (let i = from; i < to; i++) list.push(held[i]);
  }
  return list.length === length ? list : undefined;
}

function keep(cmd: string, tag: string, value: unknown): unknown {
  keptReplies.set(cmd, { tag, value });
  return value;
}

// The value a tagged reply stands for, or undefined when it names a value the page does not hold.
function taggedValue(cmd: string, reply: TaggedReply): { value: unknown } | undefined {
  const kept = keptReplies.get(cmd);
  if ("value" in reply) return { value: keep(cmd, reply.tag, reply.value) };
  if ("kept" in reply) return kept?.tag === reply.tag ? { value: kept.value } : undefined;
  if (kept?.tag !== reply.from || !Array.isArray(kept.value)) return undefined;
  const list = applyEdits(kept.value, reply.edits, reply.length);
  return list ? { value: keep(cmd, reply.tag, list) } : undefined;
}

// invoke for the lists a page reloads whenever the library may have changed: a reply with the same
// value as the command's last one gives back the very value parsed then, without sending or
// parsing it again, so a page can see that nothing changed (the same object) and keep what it
// shows. A changed list arrives as edits of the last one where that is shorter: its unchanged
// elements are the same objects as before.
export async function invokeKept<T = unknown, C extends Command = Command>(
  cmd: C,
  args: CommandArgs<NoInfer<C>> = {} as CommandArgs<C>,
): Promise<T> {
  for (const known of [keptReplies.get(cmd)?.tag ?? "", ""]) {
    const text = await bridge().call(cmd, args, known);
    const held = text.startsWith(HELD_HEAD);
    if (!held && !text.startsWith(TAG_HEAD)) return untagged<T>(cmd, text);
    const reply = (held ? await heldReply(cmd, text) : JSON.parse(text)) as Reply | TaggedReply;
    if (!reply.ok) {
      keptReplies.delete(cmd);
      throw reply.error;
    }
    if (!("tag" in reply)) return reply.value as T;
    const found = taggedValue(cmd, reply);
    // Otherwise the value it names was replaced or dropped while the call was out: ask for it whole.
    if (found) return found.value as T;
  }
  throw `${cmd}: the shell's reply names a value this page does not hold`;
}

// A reply from a bridge that does not tag its replies: kept by the text's fingerprint.
function untagged<T>(cmd: string, text: string): T {
  const tag = replyFingerprint(text);
  const kept = keptReplies.get(cmd);
  if (kept && kept.tag === tag) return kept.value as T;
  const reply = JSON.parse(text) as Reply;
  if (!reply.ok) {
    keptReplies.delete(cmd);
    throw reply.error;
  }
  return keep(cmd, tag, reply.value) as T;
}

export function installEventSink(sink: (message: string) => void): void {
  bridge().setEventSink(sink);
}
