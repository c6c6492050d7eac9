// A scripted bridge for page tests: answers calls through `answer` and can push events.
import { BRIDGE_GLOBAL, type Bridge } from "./core";

export interface FakeBridge extends Bridge {
  calls: { cmd: string; args: unknown }[];
  push(message: unknown): void;
}

export function installFakeBridge(
  answer: (cmd: string, args: Record<string, unknown>) => unknown,
  label = "main",
): FakeBridge {
  let sink: ((message: string) => void) | null = null;
  const fake: FakeBridge = {
    label,
    calls: [],
    async call(cmd, args) {
      fake.calls.push({ cmd, args });
      try {
        return JSON.stringify({ ok: true, value: answer(cmd, args as Record<string, unknown>) ?? null });
      } catch (error) {
        return JSON.stringify({ ok: false, error });
      }
    },
    setEventSink(next) {
      sink = next;
    },
    push(message) {
      sink?.(JSON.stringify(message));
    },
  };
  (globalThis as Record<string, unknown>)[BRIDGE_GLOBAL] = fake;
  return fake;
}

export function removeFakeBridge(): void {
  delete (globalThis as Record<string, unknown>)[BRIDGE_GLOBAL];
}
