import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge } from "../shell/fake_bridge";
import { installWindow, removeWindow } from "../test/browser_globals";
import { ApiClient, hasBridge, isDesktopShell } from "./api_client";
import { WebPreviewStore } from "./web_preview_store";

const request = { title: "T", content: "C", tags: ["a"] };

// Every method that talks to the native side: what it sends.
const CALLS: [string, () => Promise<unknown>, string, Record<string, unknown>][] = [
  ["greet", () => ApiClient.greet("n"), "greet", { name: "n" }],
  ["initApp", () => ApiClient.initApp(), "init_app", {}],
  ["forceInitDb", () => ApiClient.forceInitDb(), "force_init_db", {}],
  ["listPrompts", () => ApiClient.listPrompts(), "list_prompts", {}],
  ["countPrompts", () => ApiClient.countPrompts(), "count_prompts", {}],
  ["listPromptsPaginated()", () => ApiClient.listPromptsPaginated(0), "list_prompts_paginated", { limit: 20, offset: 0 }],
  ["listPromptsPaginated(5,10)", () => ApiClient.listPromptsPaginated(5, 10), "list_prompts_paginated", { limit: 5, offset: 10 }],
  ["searchPrompts()", () => ApiClient.searchPrompts(), "search_prompts", { query: "" }],
  ["getAllTags", () => ApiClient.getAllTags(), "get_all_tags", {}],
  ["getAllCategories", () => ApiClient.getAllCategories(), "get_all_categories", {}],
  ["createPrompt", () => ApiClient.createPrompt(request), "create_prompt", { request }],
  ["updatePrompt", () => ApiClient.updatePrompt("p1", { title: "x" }), "update_prompt", { id: "p1", request: { title: "x" } }],
  ["deletePrompt", () => ApiClient.deletePrompt("p1"), "delete_prompt", { id: "p1" }],
  ["toggleFavorite", () => ApiClient.toggleFavorite("p1"), "toggle_favorite", { id: "p1" }],
  ["listPromptVersions", () => ApiClient.listPromptVersions("p1"), "list_prompt_versions", { promptId: "p1" }],
  ["restorePromptVersion", () => ApiClient.restorePromptVersion("p1", 7), "restore_prompt_version", { promptId: "p1", versionId: 7 }],
  ["deletePromptVersion", () => ApiClient.deletePromptVersion(7), "delete_prompt_version", { versionId: 7 }],
  ["registerHotkey", () => ApiClient.registerHotkey(), "register_hotkey", {}],
  ["insertText", () => ApiClient.insertText("hi"), "insert_text", { text: "hi" }],
  ["incrementUsageCount", () => ApiClient.incrementUsageCount("p1"), "increment_usage_count", { id: "p1" }],
  ["reloadPalettePrompts", () => ApiClient.reloadPalettePrompts(), "reload_palette_prompts", {}],
  ["addTestData", () => ApiClient.addTestData(), "add_test_data", {}],
  ["deleteAllPrompts", () => ApiClient.deleteAllPrompts(), "delete_all_prompts", {}],
  ["createCategory", () => ApiClient.createCategory("c"), "create_category", { name: "c" }],
  ["updateCategory", () => ApiClient.updateCategory("a", "b"), "update_category", { oldName: "a", newName: "b" }],
  ["deleteCategory", () => ApiClient.deleteCategory("c"), "delete_category", { name: "c" }],
  ["createTag", () => ApiClient.createTag("t"), "create_tag", { name: "t" }],
  ["updateTag", () => ApiClient.updateTag("a", "b"), "update_tag", { oldName: "a", newName: "b" }],
  ["deleteTag", () => ApiClient.deleteTag("t"), "delete_tag", { name: "t" }],
  ["checkForUpdates", () => ApiClient.checkForUpdates(), "check_for_updates", {}],
  ["installUpdate", () => ApiClient.installUpdate(), "install_update", {}],
  ["exportPromptsJson", () => ApiClient.exportPromptsJson(), "export_prompts_json", {}],
];

let errors: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  installWindow();
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
});
afterEach(() => {
  removeFakeBridge();
  removeWindow();
  vi.restoreAllMocks();
});

describe("inside the shell", () => {
  it.each(CALLS)("%s sends its command with the exact argument keys", async (_name, call, cmd, args) => {
    const bridge = installFakeBridge(() => null);
    await call();
    expect(bridge.calls).toEqual([{ cmd, args }]);
  });

  it("list reads turn a null answer into an empty list; checkForUpdates into null", async () => {
    installFakeBridge(() => null);
    await expect(ApiClient.listPrompts()).resolves.toEqual([]);
    await expect(ApiClient.getAllTags()).resolves.toEqual([]);
    await expect(ApiClient.checkForUpdates()).resolves.toBeNull();
  });

  // Each failure form: passed on as the plain text, logged under the method's name where it says so.
  it.each([
    ["listPrompts", () => ApiClient.listPrompts(), null],
    ["countPrompts", () => ApiClient.countPrompts(), null],
    ["createPrompt", () => ApiClient.createPrompt(request), null],
    ["toggleFavorite", () => ApiClient.toggleFavorite("p"), null],
    ["registerHotkey", () => ApiClient.registerHotkey(), "ApiClient.registerHotkey: Error"],
    ["createTag", () => ApiClient.createTag("t"), "ApiClient.createTag: Error"],
    ["addTestData", () => ApiClient.addTestData(), "ApiClient.addTestData: Error"],
    ["forceInitDb", () => ApiClient.forceInitDb(), "ApiClient.forceInitDb: Error"],
  ] as const)("%s rejects with the native text", async (_name, call, logged) => {
    installFakeBridge(() => {
      throw "Database error: disk I/O error";
    });
    await expect(call()).rejects.toBe("Database error: disk I/O error");
    if (logged) expect(errors).toHaveBeenCalledWith(logged, "Database error: disk I/O error");
    else expect(errors).not.toHaveBeenCalled();
  });

  it("a failed read never answers with preview data", async () => {
    WebPreviewStore.createPrompt(request);
    installFakeBridge(() => {
      throw "Database lock error: poisoned";
    });
    await expect(ApiClient.listPrompts()).rejects.toBe("Database lock error: poisoned");
    await expect(ApiClient.getAllCategories()).rejects.toBe("Database lock error: poisoned");
  });

  it.each([
    ["initApp", () => ApiClient.initApp(), "ApiClient.initApp: Error"],
    ["reloadPalettePrompts", () => ApiClient.reloadPalettePrompts(), "ApiClient.reloadPalettePrompts: Error"],
    ["incrementUsageCount", () => ApiClient.incrementUsageCount("p"), null],
  ] as const)("%s swallows a failure", async (_name, call, logged) => {
    installFakeBridge(() => {
      throw "boom";
    });
    await expect(call()).resolves.toBeUndefined();
    if (logged) expect(errors).toHaveBeenCalledWith(logged, "boom");
    else expect(errors).not.toHaveBeenCalled();
  });

  it("addTestData leaves browser storage untouched when the command is missing", async () => {
    installFakeBridge(() => {
      throw "Command add_test_data not found";
    });
    await expect(ApiClient.addTestData()).rejects.toBe("Command add_test_data not found");
    expect(WebPreviewStore.listPrompts()).toEqual([]);
  });
});

describe("outside the shell", () => {
  it("reads and changes work on the preview store", async () => {
    const created = await ApiClient.createPrompt(request);
    expect(created.id).toMatch(/^web-[a-z0-9]{10}$/);
    await expect(ApiClient.listPrompts()).resolves.toEqual([created]);
    await expect(ApiClient.countPrompts()).resolves.toBe(1);
    await expect(ApiClient.getAllTags()).resolves.toEqual(["a"]);
    await expect(ApiClient.toggleFavorite(created.id)).resolves.toBe(true);
    await expect(ApiClient.checkForUpdates()).resolves.toBeNull();
    await expect(ApiClient.installUpdate()).resolves.toBeUndefined();
    await expect(ApiClient.updatePrompt("web-missing", {})).rejects.toThrow("Prompt not found");
  });

  it("shell-only methods fail with the engine's TypeError, except the three that never fail", async () => {
    await expect(ApiClient.createTag("t")).rejects.toBeInstanceOf(TypeError);
    await expect(ApiClient.greet("x")).rejects.toBeInstanceOf(TypeError);
    await expect(ApiClient.initApp()).resolves.toBeUndefined();
    await expect(ApiClient.incrementUsageCount("p")).resolves.toBeUndefined();
    await expect(ApiClient.reloadPalettePrompts()).resolves.toBeUndefined();
  });

  it("one of the two further shell names counts as the shell but not as the bridge", () => {
    expect([isDesktopShell(), hasBridge()]).toEqual([false, false]);
    (globalThis as Record<string, unknown>).__QV_SHELL__ = {};
    expect([isDesktopShell(), hasBridge()]).toEqual([true, false]);
    delete (globalThis as Record<string, unknown>).__QV_SHELL__;
    removeWindow();
    expect(isDesktopShell()).toBe(false);
  });
});
