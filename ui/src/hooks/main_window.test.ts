import { describe, expect, it, vi } from "vitest";

import type { Prompt } from "../lib/types";
import { editorFieldsFor, saveRequests } from "./useEditorState";
import { closeTopmost } from "./useEscapeStack";
import { runStartup, type StartupSteps } from "./useStartup";

vi.mock("../lib/log", () => ({ logDebug: () => {}, logWarn: () => {}, logError: () => {} }));

describe("start-up", () => {
  // The native side as a table of failures; every step is recorded in order.
  const steps = (fail: Record<string, unknown> = {}, bridge = true) => {
    const done: string[] = [];
    const record = (name: string) => {
      done.push(name);
      if (name in fail) return Promise.reject(fail[name]);
      return Promise.resolve(name === "get_current_hotkey" ? { ctrl: true, shift: true, alt: false, vk: 32 } : null);
    };
    const s: StartupSteps & { done: string[] } = {
      done,
      hasBridge: () => bridge,
      ready: () => record("ready"),
      invoke: record,
      loadLists: () => record("lists"),
      listenToNative: () => record("listen").then(() => {}),
      setCurrentHotkey: () => done.push("hotkey set"),
      setLoadFailure: (reason) => done.push(`load failure: ${reason}`),
    };
    return s;
  };

  it.each([
    ["everything answers", {}, { ok: true }, ["init_app", "ready", "lists", "get_current_hotkey", "hotkey set", "register_hotkey", "listen"]],
    [
      "a refused hotkey keeps the listeners and its own words",
      { register_hotkey: "Failed to register hotkey: taken" },
      { ok: true, hotkeyFailure: "Failed to register hotkey: taken" },
      ["init_app", "ready", "lists", "get_current_hotkey", "hotkey set", "register_hotkey", "listen"],
    ],
    [
      "a failed init_app loads and listens to nothing and says why",
      { init_app: "Database error: locked" },
      { ok: false, failure: "Database error: locked" },
      ["init_app", "ready", "load failure: Database error: locked"],
    ],
    [
      "an unreadable hotkey is only left at its default",
      { get_current_hotkey: "no" },
      { ok: true },
      ["init_app", "ready", "lists", "get_current_hotkey", "register_hotkey", "listen"],
    ],
  ])("%s", async (_case, fail, outcome, order) => {
    const s = steps(fail);
    expect(await runStartup(s)).toEqual(outcome);
    expect(s.done).toEqual(order);
  });

  it("ends only once what the list needs has loaded, though it asked for it right after init_app", async () => {
    const s = steps();
    let loaded = () => {};
    s.ready = () => {
      s.done.push("ready");
      return new Promise<void>((resolve) => (loaded = resolve));
    };
    let ended = false;
    const outcome = runStartup(s).then((result) => ((ended = true), result));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(s.done).toEqual(["init_app", "ready", "lists", "get_current_hotkey", "hotkey set", "register_hotkey", "listen"]);
    expect(ended).toBe(false);
    loaded();
    expect(await outcome).toEqual({ ok: true });
  });

  it("outside the shell nothing is called; the page still waits for what its list needs", async () => {
    const s = steps({}, false);
    expect(await runStartup(s)).toEqual({ ok: true });
    expect(s.done).toEqual(["ready"]);
  });
});

describe("Escape stack", () => {
  it("closes only the topmost open layer, and nothing when none is open", () => {
    const closed: string[] = [];
    const layer = (name: string, open: boolean) => [open, () => closed.push(name)] as const;
    expect(closeTopmost([layer("confirm", false), layer("settings", true), layer("editor", true)])).toBe(true);
    expect(closeTopmost([layer("confirm", false)])).toBe(false);
    expect(closed).toEqual(["settings"]);
  });
});

describe("editor state", () => {
  const prompt = (category: string | null): Prompt => ({
    id: "p", title: "T", content: "C", category, tags: ["a"], favorite: false, usage_count: 0,
    created_at: "2026-01-01T00:00:00Z", updated_at: "2026-01-01T00:00:00Z",
  });

  it.each([
    ["a registered category is chosen", "Work", "select", ""],
    ["a category the registry lacks is shown as new", "Gone", "create", "Gone"],
    ["no category", null, "create", ""],
  ])("%s", (_case, category, mode, name) => {
    const fields = editorFieldsFor(prompt(category), ["Work"]);
    expect([fields.form.category, fields.categoryMode, fields.newCategoryName]).toEqual([category ?? "", mode, name]);
  });

  it("saving sends the new category trimmed, or none, and the tag still being typed", () => {
    const form = { title: "T", content: "C", category: "Work", tags: ["a"] };
    expect(saveRequests(form, "create", "  Fresh ", "b")).toEqual({
      update: { title: "T", content: "C", category: "Fresh", tags: ["a", "b"] },
      create: { title: "T", content: "C", category: "Fresh", tags: ["a", "b"] },
    });
    expect(saveRequests(form, "create", " ", "")).toEqual({
      update: { title: "T", content: "C", category: null, tags: ["a"] },
      create: { title: "T", content: "C", tags: ["a"] },
    });
  });
});
