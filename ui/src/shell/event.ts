// Events between the native side and the pages. A page's listener is registered with the shell,
// which then delivers each event to it as {event, id, payload}, id being the listener's.
import type { EventName } from "./contract";
import { findBridge, installEventSink, invoke } from "./core";

export interface Event<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventCallback<T> = (event: Event<T>) => void;
export type UnlistenFn = () => void;

const handlers = new Map<number, EventCallback<unknown>>();
let sinkBridge: unknown = null;

function deliver(message: string): void {
  const event = JSON.parse(message) as Event<unknown>;
  handlers.get(event.id)?.(event);
}

export async function listen<T>(event: EventName, handler: EventCallback<T>): Promise<UnlistenFn> {
  // Installed once per bridge object (a test may swap the bridge).
  const current = findBridge();
  if (current !== sinkBridge) {
    installEventSink(deliver);
    sinkBridge = current;
  }
  const id = await invoke<number>("plugin:event|listen", { event });
  handlers.set(id, handler as EventCallback<unknown>);
  return () => {
    handlers.delete(id);
    invoke("plugin:event|unlisten", { event, eventId: id }).catch(() => {});
  };
}

// Delivered to the listeners of every page, this one's included.
export async function emit(event: EventName, payload?: unknown): Promise<void> {
  await invoke("plugin:event|emit", { event, payload: payload ?? null });
}
