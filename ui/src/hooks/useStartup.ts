// The main window's start-up: init_app, the three lists, the current hotkey, its registration and
// the native listeners, in that order. The page shows when it ends, or after STARTUP_FALLBACK_MS
// while it still runs.
import { useEffect, useState } from "react";

import { hasBridge } from "../lib/api_client";
import { logDebug, logError, logWarn } from "../lib/log";
import { useStore } from "../lib/store";
import { loadTokenizer } from "../lib/tokens";
import { nativeReason, type HotkeySpec } from "../lib/types";
import type { AppCommand } from "../shell/contract";
import { invoke } from "../shell/core";

export const STARTUP_FALLBACK_MS = 5000;

export interface StartupSteps {
  hasBridge(): boolean;
  // Starts loading what the page needs to show its list beside the start (the encoding of the
  // token counts); settles when it has loaded. Asked for once the first command is on its way.
  ready(): Promise<unknown>;
  invoke(cmd: AppCommand): Promise<unknown>;
  loadLists(): Promise<unknown>;
  listenToNative(): Promise<void>;
  setCurrentHotkey(spec: HotkeySpec): void;
  setLoadFailure(reason: string): void;
}

// ok false: the start failed (`failure`); hotkeyFailure: the registration's own words, shown
// instead of the welcome.
export interface StartupOutcome {
  ok: boolean;
  failure?: unknown;
  hotkeyFailure?: string;
}

export async function runStartup(steps: StartupSteps): Promise<StartupOutcome> {
  if (!steps.hasBridge()) {
    await steps.ready();
    return { ok: true };
  }
  let ready: Promise<unknown> = Promise.resolve();
  try {
    logDebug("📞 Calling init_app command");
    const initialized = steps.invoke("init_app");
    ready = steps.ready();
    await initialized;
    await steps.loadLists();
    try {
      steps.setCurrentHotkey((await steps.invoke("get_current_hotkey")) as HotkeySpec);
    } catch {
      logWarn("⚠️ Failed to get current hotkey, using default");
    }
  } catch (failure) {
    steps.setLoadFailure(nativeReason(failure, "Initialization failed"));
    return { ok: false, failure };
  }
  // A hotkey that cannot be registered (taken by another program) must not leave the page
  // without live updates: the listeners are attached either way.
  let registration: { failed: boolean; failure?: unknown } = { failed: false };
  try {
    await steps.invoke("register_hotkey");
  } catch (failure) {
    registration = { failed: true, failure };
  }
  try {
    await steps.listenToNative();
  } catch (failure) {
    return { ok: false, failure };
  }
  await ready;
  if (!registration.failed) return { ok: true };
  logError("❌ Hotkey registration failed:", registration.failure);
  return { ok: true, hotkeyFailure: nativeReason(registration.failure, "The hotkey could not be registered") };
}

export function useStartup() {
  const [isInitialized, setIsInitialized] = useState(false);
  const [currentHotkey, setCurrentHotkey] = useState<HotkeySpec | null>(null);
  // Why the hotkey could not be registered at start, until another one is saved.
  const [hotkeyFailure, setHotkeyFailure] = useState<string | null>(null);

  useEffect(() => {
    const store = useStore.getState;
    let tornDown = false;
    const stops: (() => void)[] = [];
    const fallback = setTimeout(() => setIsInitialized(true), STARTUP_FALLBACK_MS);

    const listenToNative = async () => {
      const { listen } = await import("../shell/event");
      stops.push(await listen("hotkey-triggered", () => store().addToast({ type: "info", title: "Hotkey Activated" })));
      stops.push(
        await listen("prompts-data-changed", () => {
          const s = store();
          void s.loadPrompts();
          void s.loadTags();
          void s.loadCategories();
        }),
      );
      if (tornDown) for (const stop of stops.splice(0)) stop();
    };

    // The list shows token counts: it waits for the encoding, which loads beside the start.
    const tokenizer = () => loadTokenizer().catch((failure: unknown) => logWarn("Token encoding not loaded:", failure));
    void runStartup({
      hasBridge,
      ready: tokenizer,
      invoke: (cmd) => invoke(cmd),
      loadLists: () => {
        const s = store();
        return Promise.allSettled([s.loadPrompts(), s.loadTags(), s.loadCategories()]);
      },
      listenToNative,
      setCurrentHotkey: (spec) => !tornDown && setCurrentHotkey(spec),
      setLoadFailure: (reason) => useStore.setState({ loadFailure: reason }),
    }).then((outcome) => {
      clearTimeout(fallback);
      if (tornDown) return;
      if (outcome.hotkeyFailure) setHotkeyFailure(outcome.hotkeyFailure);
      setIsInitialized(true);
      if (!outcome.ok) {
        logError("❌ Initialization failed:", outcome.failure);
        store().addToast({ type: "error", title: "Initialization Error - App will continue to work" });
      } else if (!outcome.hotkeyFailure && !store().loadFailure) {
        // A library that could not be loaded is not welcomed: the list says why instead.
        store().addToast({ type: "success", title: "Welcome to Quorvinel" });
      }
    });

    return () => {
      tornDown = true;
      clearTimeout(fallback);
      for (const stop of stops.splice(0)) {
        try {
          stop();
        } catch {
          // Already gone.
        }
      }
    };
  }, []);

  return { isInitialized, currentHotkey, setCurrentHotkey, hotkeyFailure, setHotkeyFailure };
}
