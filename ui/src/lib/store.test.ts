import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge } from "../shell/fake_bridge";
import { installWindow, removeWindow, type MemoryStorage } from "../test/browser_globals";
import { testPrompt } from "../test/prompts";
import { contrastTextColor, resolveColor } from "./colors";

let storage: MemoryStorage;

// A fresh store, created from what storage holds now.
async function freshStore(items: Record<string, string> = {}) {
  for (const [key, value] of Object.entries(items)) storage.setItem(key, value);
  vi.resetModules();
  const store = await import("./store");
  const queue = await import("./analytics_queue");
  return { useStore: store.useStore, queue };
}

const prompt = testPrompt;

beforeEach(() => {
  storage = installWindow();
  vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  removeFakeBridge();
  removeWindow();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("state from storage", () => {
  it.each([
    [{}, "default"],
    [{ qv_theme: "" }, "default"],
    [{ qv_theme: "rose" }, "rose"],
  ])("theme of %j is %s", async (items, theme) => {
    const { useStore } = await freshStore(items);
    expect(useStore.getState().theme).toBe(theme);
  });

  it.each(["[]", "null", "42", "not json"])("tag colours stored as %s read as empty", async (text) => {
    const { useStore } = await freshStore({ qv_tag_colors: text });
    expect(useStore.getState().tagColors).toEqual({});
  });

  it.each([
    [{ qv_analytics_enabled: "true" }, false],
    [{ qv_analytics_enabled: "true", qv_analytics_consent_v2: "true" }, true],
    [{ qv_analytics_enabled: "false", qv_analytics_consent_v2: "true" }, false],
  ])("statistics switch of %j starts %s and gates the queue", async (items, on) => {
    const { useStore, queue } = await freshStore(items);
    expect(useStore.getState().analyticsEnabled).toBe(on);
    expect(queue.isAnalyticsEnabled()).toBe(on);
  });
});

describe("actions", () => {
  it("createPrompt puts the new prompt first; updatePrompt replaces in place; toggleFavorite flips only the mark", async () => {
    const { useStore } = await freshStore();
    installFakeBridge((cmd, args) => {
      if (cmd === "list_prompts") return [prompt("b"), prompt("a")];
      if (cmd === "create_prompt") return prompt("new");
      if (cmd === "update_prompt") return prompt(args.id as string, { title: "changed" });
      if (cmd === "toggle_favorite") return true;
      return null;
    });
    const s = useStore.getState();
    await s.loadPrompts();
    await s.createPrompt({ title: "n", content: "c", tags: [] });
    await s.updatePrompt("a", { title: "changed" });
    await s.toggleFavorite("b");
    const { prompts, toasts } = useStore.getState();
    expect(prompts.map((p) => [p.id, p.title, p.favorite])).toEqual([
      ["new", "new", false],
      ["b", "b", true],
      ["a", "changed", false],
    ]);
    expect(prompts[1].updated_at).toBe("2026-01-01T00:00:00Z");
    expect(toasts.map((t) => t.title)).toEqual(["Prompt created successfully", "Prompt updated successfully"]);
  });

  // A native failure is a plain text, so the store records its own words; an error object's
  // message is shown as it is.
  it.each([
    ["loadPrompts", (s: any) => s.loadPrompts(), "Error: Failed to load prompts", false],
    ["loadTags", (s: any) => s.loadTags(), "Error: Failed to load tags", false],
    ["loadCategories", (s: any) => s.loadCategories(), "Error: Failed to load categories", false],
    ["searchPrompts", (s: any) => s.searchPrompts("x"), "Search Error: Search failed", false],
    ["createPrompt", (s: any) => s.createPrompt({}), "Error: Failed to create prompt", true],
    ["updatePrompt", (s: any) => s.updatePrompt("a", {}), "Error: Failed to update prompt", true],
    ["restorePromptVersion", (s: any) => s.restorePromptVersion("a", 1), "Error: Failed to restore version", true],
    ["deletePrompt", (s: any) => s.deletePrompt("a"), "Error: Failed to delete prompt", true],
    ["toggleFavorite", (s: any) => s.toggleFavorite("a"), "Error: Failed to toggle favorite", false],
    ["addTestData", (s: any) => s.addTestData(), "Error: Failed to add test data", false],
  ])("a failed %s records %s", async (_name, act, title, throws) => {
    const { useStore } = await freshStore();
    installFakeBridge(() => {
      throw "Database error: boom";
    });
    const outcome = act(useStore.getState());
    if (throws) await expect(outcome).rejects.toBe("Database error: boom");
    else await expect(outcome).resolves.toBeUndefined();
    expect(useStore.getState().toasts.map((t) => t.title)).toEqual([title]);
  });

  it("a failed load keeps the list, clears the busy flag and sets the error the bar shows", async () => {
    const { useStore } = await freshStore();
    useStore.setState({ prompts: [prompt("kept")] });
    installFakeBridge(() => {
      throw "Row error: bad";
    });
    await useStore.getState().loadPrompts();
    expect(useStore.getState()).toMatchObject({ prompts: [prompt("kept")], isLoading: false, error: "Failed to load prompts" });
    expect(console.error).toHaveBeenCalledWith("Store.loadPrompts: Error occurred:", "Row error: bad");
  });

  it("a failed load keeps the native reason for the list until a load succeeds", async () => {
    const { useStore } = await freshStore();
    let fail = true;
    installFakeBridge(() => {
      if (fail) throw "Database error: database is locked";
      return [];
    });
    await useStore.getState().loadPrompts();
    expect(useStore.getState().loadFailure).toBe("Database error: database is locked");
    fail = false;
    await useStore.getState().loadPrompts();
    expect(useStore.getState()).toMatchObject({ loadFailure: null, prompts: [] });
  });

  it("outside the shell an error object's message is shown", async () => {
    const { useStore } = await freshStore();
    await useStore.getState().updatePrompt("web-none", {}).catch(() => {});
    expect(useStore.getState().toasts[0].title).toBe("Error: Prompt not found");
  });

  it("drops each toast 3000 ms after it was added", async () => {
    vi.useFakeTimers();
    const { useStore } = await freshStore();
    const s = useStore.getState();
    s.addToast({ type: "info", title: "one" });
    vi.advanceTimersByTime(1000);
    s.addToast({ type: "success", title: "two" });
    vi.advanceTimersByTime(2000);
    expect(useStore.getState().toasts.map((t) => t.title)).toEqual(["two"]);
    vi.advanceTimersByTime(1000);
    expect(useStore.getState().toasts).toEqual([]);
  });
});

describe("settings and colours", () => {
  it("setTheme and the statistics switch write storage; switching off clears the queue", async () => {
    const { useStore, queue } = await freshStore({ qv_anon_id: "id" });
    const s = useStore.getState();
    s.setTheme("amber");
    s.setAnalyticsEnabled(true);
    expect(queue.isAnalyticsEnabled()).toBe(true);
    s.toggleAnalytics();
    expect([storage.getItem("qv_theme"), storage.getItem("qv_analytics_enabled"), storage.getItem("qv_anon_id")]).toEqual([
      "amber",
      "false",
      null,
    ]);
    expect(queue.isAnalyticsEnabled()).toBe(false);
  });

  it("colour maps keep insertion order; a rename moves the colour to the end and overwrites", async () => {
    const { useStore } = await freshStore({ qv_tag_colors: '{"a":"c1","b":"c2"}' });
    const s = useStore.getState();
    s.renameTagColor("none", "x");
    expect(storage.getItem("qv_tag_colors")).toBe('{"a":"c1","b":"c2"}');
    s.renameTagColor("a", "b");
    s.setTagColor("z", "#123");
    expect(storage.getItem("qv_tag_colors")).toBe('{"b":"c1","z":"#123"}');
    s.setCategoryColor("k", "c3");
    s.removeCategoryColor("k");
    expect(useStore.getState().categoryColors).toEqual({});
    expect(storage.getItem("qv_category_colors")).toBe("{}");
  });

  it.each([
    ["c1", "#FEB0B2"],
    ["abc", "#abc"],
    ["12AB34", "#12AB34"],
    ["#zz", "#zz"],
    ["zz", undefined],
    ["c13", undefined],
    ["", undefined],
  ])("resolveColor(%s) is %s", (value, colour) => {
    expect(resolveColor(value)).toBe(colour);
  });

  it.each([
    ["#000000", "#ffffff"],
    ["#ffffff", "#000000"],
    ["fff", "#000000"],
    ["#808080", "#ffffff"],
    ["#zz", "#ffffff"],
    ["", "#000000"],
    ["#FEB0B2", "#000000"],
    ["#C7D2FE", "#000000"],
  ])("contrastTextColor(%s) is %s", (colour, text) => {
    expect(contrastTextColor(colour)).toBe(text);
  });
});
