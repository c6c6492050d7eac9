// Most of the pages' calls to the native commands: each method sends its command with the exact
// argument keys the native side decodes. The rest call shell/core's invoke themselves (the start-up
// hook, App.tsx's hotkey change, the palette's window and insertion calls, the registry managers);
// the type check holds every call, here or there, to shell/contract.ts. Inside the shell a
// failure reaches the caller (a read never answers with preview data there); outside it, the
// methods that have a preview answer work on the browser-preview store. Whether the page is in
// the shell is asked again at every call. The whole lists (prompts, tags, categories) are read
// through invokeKept, which keeps each list's last reply: an unchanged list is the same array as
// last time and is not parsed again (the shell, which tags its replies, does not even send it),
// and a changed one may come as edits of it. Every other reply is parsed anew.
import type { AppCommand, Command, CommandArgs } from "../shell/contract";
import { BRIDGE_GLOBAL, invoke, invokeKept } from "../shell/core";
import { logDebug, logError } from "./log";
import type { CreatePromptRequest, Prompt, PromptVersion, UpdateInfo, UpdatePromptRequest } from "./types";
import { WebPreviewStore, webStorageKeys } from "./web_preview_store";

export { logDebug, logError, logWarn } from "./log";

// Further names under which a shell may expose its script interface.
const SHELL_GLOBALS = [BRIDGE_GLOBAL, "__QV_SHELL__", "__QV_INTERNALS__"];

export function isDesktopShell(): boolean {
  if (typeof window === "undefined") return false;
  const scope = window as unknown as Record<string, unknown>;
  return SHELL_GLOBALS.some((name) => scope[name] !== undefined);
}

// The narrower test: the command bridge object itself is there.
export function hasBridge(): boolean {
  return typeof window !== "undefined" && (window as unknown as Record<string, unknown>)[BRIDGE_GLOBAL] !== undefined;
}

async function read<T, C extends AppCommand>(command: C, args: CommandArgs<C>, preview: () => T): Promise<T> {
  if (!hasBridge()) return preview();
  return invoke<T, C>(command, args);
}

// A whole list the pages reload after every change: unchanged, it is the same array as last time.
async function readWholeList<T>(name: string, what: string, command: AppCommand, preview: () => T[]): Promise<T[]> {
  const list = (hasBridge() ? await invokeKept<T[] | null>(command) : preview()) ?? [];
  logDebug(`ApiClient.${name}: Success, got`, list.length, what);
  return list;
}

async function readList<T, C extends AppCommand>(
  name: string,
  what: string,
  command: C,
  args: CommandArgs<C>,
  preview: () => T[],
): Promise<T[]> {
  const list = (await read<T[] | null, C>(command, args, preview)) ?? [];
  logDebug(`ApiClient.${name}: Success, got`, list.length, what);
  return list;
}

async function shellOrPreview<T, C extends AppCommand>(
  command: C,
  args: CommandArgs<C>,
  preview: () => T,
): Promise<T> {
  if (isDesktopShell()) return invoke<T, C>(command, args);
  return preview();
}

// Shell only: logged under the method's name, then passed on.
async function shellOnly<T, C extends AppCommand>(
  name: string,
  command: C,
  args: CommandArgs<C> = {} as CommandArgs<C>,
): Promise<T> {
  try {
    const result = await invoke<T, C>(command, args);
    logDebug(`ApiClient.${name}: Success`);
    return result;
  } catch (error) {
    logError(`ApiClient.${name}: Error`, error);
    throw error;
  }
}

async function testData(name: string, command: Command, preview: () => string): Promise<string> {
  if (isDesktopShell()) {
    try {
      const result = await invoke<string>(command);
      logDebug(`ApiClient.${name}: Success`, result);
      return result;
    } catch (error) {
      logError(`ApiClient.${name}: Error`, error);
      throw error;
    }
  }
  try {
    const result = preview();
    logDebug(`ApiClient.${name}: Web fallback success`, result);
    return result;
  } catch (error) {
    logError(`ApiClient.${name}: Web fallback failed`, error);
    throw error;
  }
}

export class ApiClient {
  static readonly webStorageKeys = webStorageKeys;

  static greet(name: string): Promise<unknown> {
    return invoke("greet", { name });
  }

  static async initApp(): Promise<void> {
    if (!hasBridge()) return;
    try {
      logDebug("ApiClient.initApp: Calling invoke...");
      await invoke("init_app");
      logDebug("ApiClient.initApp: Success");
    } catch (error) {
      logError("ApiClient.initApp: Error", error);
    }
  }

  static async forceInitDb(): Promise<unknown> {
    try {
      logDebug("ApiClient.forceInitDb: Attempting to call invoke...");
      const result = await invoke("force_init_db");
      logDebug("ApiClient.forceInitDb: Success", result);
      return result;
    } catch (error) {
      logError("ApiClient.forceInitDb: Error", error);
      const e = error instanceof Error ? error : undefined;
      logDebug("ApiClient.forceInitDb: Error details:", {
        message: e?.message ?? "Unknown error",
        name: e?.name ?? "Unknown",
        stack: e?.stack ?? "No stack trace",
      });
      throw error;
    }
  }

  static listPrompts(): Promise<Prompt[]> {
    return readWholeList("listPrompts", "prompts", "list_prompts", WebPreviewStore.listPrompts);
  }

  static countPrompts(): Promise<number> {
    return read("count_prompts", {}, WebPreviewStore.countPrompts);
  }

  static listPromptsPaginated(limit?: number, offset?: number): Promise<Prompt[]> {
    return readList(
      "listPromptsPaginated",
      "prompts",
      "list_prompts_paginated",
      { limit: limit || 20, offset: offset ?? 0 },
      () => WebPreviewStore.listPromptsPaginated(limit, offset),
    );
  }

  static searchPrompts(query?: string): Promise<Prompt[]> {
    return readList("searchPrompts", "prompts", "search_prompts", { query: query ?? "" }, () =>
      WebPreviewStore.searchPrompts(query),
    );
  }

  static getAllTags(): Promise<string[]> {
    return readWholeList("getAllTags", "tags", "get_all_tags", WebPreviewStore.getAllTags);
  }

  static getAllCategories(): Promise<string[]> {
    return readWholeList("getAllCategories", "categories", "get_all_categories", WebPreviewStore.getAllCategories);
  }

  static createPrompt(request: CreatePromptRequest): Promise<Prompt> {
    return shellOrPreview("create_prompt", { request }, () => WebPreviewStore.createPrompt(request));
  }

  static updatePrompt(id: string, request: UpdatePromptRequest): Promise<Prompt> {
    return shellOrPreview("update_prompt", { id, request }, () => WebPreviewStore.updatePrompt(id, request));
  }

  static async deletePrompt(id: string): Promise<void> {
    await shellOrPreview("delete_prompt", { id }, () => WebPreviewStore.deletePrompt(id));
  }

  static toggleFavorite(id: string): Promise<boolean> {
    return shellOrPreview("toggle_favorite", { id }, () => WebPreviewStore.toggleFavorite(id));
  }

  static listPromptVersions(promptId: string): Promise<PromptVersion[]> {
    return shellOrPreview("list_prompt_versions", { promptId }, () =>
      WebPreviewStore.listPromptVersions(promptId),
    );
  }

  static restorePromptVersion(promptId: string, versionId: number): Promise<Prompt> {
    return shellOrPreview("restore_prompt_version", { promptId, versionId }, () =>
      WebPreviewStore.restorePromptVersion(promptId, versionId),
    );
  }

  static async deletePromptVersion(versionId: number): Promise<void> {
    await shellOrPreview("delete_prompt_version", { versionId }, () =>
      WebPreviewStore.deletePromptVersion(versionId),
    );
  }

  static async registerHotkey(): Promise<void> {
    await shellOnly("registerHotkey", "register_hotkey");
  }

  static async insertText(text: string): Promise<void> {
    logDebug("ApiClient.insertText: Inserting text:", `${text.slice(0, 50)}...`);
    await shellOnly("insertText", "insert_text", { text });
  }

  static async incrementUsageCount(id: string): Promise<void> {
    try {
      await invoke("increment_usage_count", { id });
    } catch {
      // Counting a use is best effort.
    }
  }

  static async reloadPalettePrompts(): Promise<void> {
    try {
      await shellOnly("reloadPalettePrompts", "reload_palette_prompts");
    } catch {
      // Already logged; the palette reloads on its next focus anyway.
    }
  }

  static addTestData(): Promise<string> {
    return testData("addTestData", "add_test_data", WebPreviewStore.addTestData);
  }

  static deleteAllPrompts(): Promise<string> {
    return testData("deleteAllPrompts", "delete_all_prompts", WebPreviewStore.deleteAllPrompts);
  }

  static async createCategory(name: string): Promise<void> {
    await shellOnly("createCategory", "create_category", { name });
  }

  static async updateCategory(oldName: string, newName: string): Promise<void> {
    await shellOnly("updateCategory", "update_category", { oldName, newName });
  }

  static async deleteCategory(name: string): Promise<void> {
    await shellOnly("deleteCategory", "delete_category", { name });
  }

  static async createTag(name: string): Promise<void> {
    await shellOnly("createTag", "create_tag", { name });
  }

  static async updateTag(oldName: string, newName: string): Promise<void> {
    await shellOnly("updateTag", "update_tag", { oldName, newName });
  }

  static async deleteTag(name: string): Promise<void> {
    await shellOnly("deleteTag", "delete_tag", { name });
  }

  static async checkForUpdates(): Promise<UpdateInfo | null> {
    return (await shellOrPreview<UpdateInfo | null, "check_for_updates">("check_for_updates", {}, () => null)) ?? null;
  }

  static async installUpdate(): Promise<void> {
    await shellOrPreview("install_update", {}, () => undefined);
  }

  static exportPromptsJson(): Promise<string> {
    return shellOrPreview("export_prompts_json", {}, WebPreviewStore.exportPromptsJson);
  }
}
