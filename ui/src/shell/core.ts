// The page side of the shell's command bridge. The shell places the bridge object under
// BRIDGE_GLOBAL in the top frame of every page before the page's scripts run; a call's reply
// arrives as the text {"ok":true,"value":V} or {"ok":false,"error":E}, which invoke unwraps so that a
// failure rejects with the plain error value (usually a string), never an Error object.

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

export async function invoke<T = unknown>(
  cmd: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  const text = await bridge().call(cmd, args);
  const reply = JSON.parse(text) as Reply;
  if (reply.ok) return reply.value as T;
  throw reply.error;
}

export function installEventSink(sink: (message: string) => void): void {
  bridge().setEventSink(sink);
}
