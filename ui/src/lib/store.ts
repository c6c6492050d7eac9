// The page store: one per page document. Lists from the native side, the colours of tags and
// categories, the theme, the statistics switch, the last load error and the notifications.
// List changes are applied to the list current when a result arrives, so overlapping actions
// lose nothing.
import { create } from "zustand";

import { clearAnalyticsQueue, setAnalyticsGate } from "./analytics_queue";
import { ApiClient } from "./api_client";
import { logError } from "./log";
import { failureMessage, nativeReason, type CreatePromptRequest, type Prompt, type UpdatePromptRequest } from "./types";

export interface Toast {
  id: string;
  type: "success" | "error" | "info";
  title: string;
}

export type ColorMap = Record<string, string>;
export type View = "list" | "grid";

const THEME_KEY = "qv_theme";
const TAG_COLORS_KEY = "qv_tag_colors";
const CATEGORY_COLORS_KEY = "qv_category_colors";
const ANALYTICS_ENABLED_KEY = "qv_analytics_enabled";
export const ANALYTICS_CONSENT_KEY = "qv_analytics_consent_v2";
export const TOAST_LIFETIME_MS = 3000;

export interface StoreState {
  prompts: Prompt[];
  tags: string[];
  categories: string[];
  tagColors: ColorMap;
  categoryColors: ColorMap;
  searchQuery: string;
  selectedTags: string[];
  view: View;
  theme: string;
  isLoading: boolean;
  isSearching: boolean;
  analyticsEnabled: boolean;
  error: string | null;
  // Why the prompts could not be loaded, in the native side's words; null once a load succeeds.
  loadFailure: string | null;
  toasts: Toast[];

  loadPrompts(): Promise<void>;
  searchPrompts(query: string): Promise<void>;
  loadTags(): Promise<void>;
  loadCategories(): Promise<void>;
  createPrompt(request: CreatePromptRequest): Promise<void>;
  updatePrompt(id: string, request: UpdatePromptRequest): Promise<void>;
  restorePromptVersion(promptId: string, versionId: number): Promise<Prompt>;
  deletePrompt(id: string): Promise<void>;
  toggleFavorite(id: string): Promise<void>;
  addTestData(): Promise<void>;
  deleteAllPrompts(): Promise<void>;
  setSearchQuery(query: string): void;
  setSelectedTags(tags: string[]): void;
  setView(view: View): void;
  setTheme(theme: string): void;
  setAnalyticsEnabled(enabled: boolean): void;
  toggleAnalytics(): void;
  addToast(toast: Omit<Toast, "id">): void;
  removeToast(id: string): void;
  clearError(): void;
  setTagColor(name: string, colour: string): void;
  removeTagColor(name: string): void;
  renameTagColor(oldName: string, newName: string): void;
  setCategoryColor(name: string, colour: string): void;
  removeCategoryColor(name: string): void;
  renameCategoryColor(oldName: string, newName: string): void;
}

function readItem(key: string): string | null {
  try {
    return typeof window === "undefined" ? null : window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

function writeItem(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // The state changes all the same.
  }
}

export function readColorMap(key: string): ColorMap {
  if (typeof window === "undefined") return {};
  try {
    const parsed: unknown = JSON.parse(readItem(key) ?? "{}");
    if (parsed === null || typeof parsed !== "object" || Array.isArray(parsed)) return {};
    return parsed as ColorMap;
  } catch {
    return {};
  }
}

export function readAnalyticsEnabled(): boolean {
  if (typeof window === "undefined") return false;
  return readItem(ANALYTICS_CONSENT_KEY) === "true" && readItem(ANALYTICS_ENABLED_KEY) === "true";
}

type ColorField = "tagColors" | "categoryColors";

export const useStore = create<StoreState>()((set, get) => {
  const fail = (failure: unknown, fixed: string, prefix = "Error: ") => {
    const text = failureMessage(failure, fixed);
    get().addToast({ type: "error", title: prefix + text });
    return text;
  };

  const replaceById = (id: string, next: (p: Prompt) => Prompt) =>
    set((state) => ({ prompts: state.prompts.map((p) => (p.id === id ? next(p) : p)) }));

  const changeColors = (field: ColorField, key: string, change: (map: ColorMap) => ColorMap | null) => {
    const next = change({ ...get()[field] });
    if (next === null) return;
    writeItem(key, JSON.stringify(next));
    set({ [field]: next } as Pick<StoreState, ColorField>);
  };

  const colorActions = (field: ColorField, key: string) => ({
    set: (name: string, colour: string) =>
      changeColors(field, key, (map) => {
        map[name] = colour;
        return map;
      }),
    remove: (name: string) =>
      changeColors(field, key, (map) => {
        delete map[name];
        return map;
      }),
    rename: (oldName: string, newName: string) =>
      changeColors(field, key, (map) => {
        if (!(oldName in map)) return null;
        const colour = map[oldName];
        delete map[oldName];
        delete map[newName];
        map[newName] = colour;
        return map;
      }),
  });
  const tagColors = colorActions("tagColors", TAG_COLORS_KEY);
  const categoryColors = colorActions("categoryColors", CATEGORY_COLORS_KEY);

  const reloadAfter = async (action: () => Promise<string>, fixed: string) => {
    try {
      const message = await action();
      await get().loadPrompts();
      await get().loadTags();
      await get().loadCategories();
      get().addToast({ type: "success", title: message });
    } catch (failure) {
      fail(failure, fixed);
    }
  };

  return {
    prompts: [],
    tags: [],
    categories: [],
    tagColors: readColorMap(TAG_COLORS_KEY),
    categoryColors: readColorMap(CATEGORY_COLORS_KEY),
    searchQuery: "",
    selectedTags: [],
    view: "list",
    theme: readItem(THEME_KEY) || "default",
    isLoading: false,
    isSearching: false,
    analyticsEnabled: readAnalyticsEnabled(),
    error: null,
    loadFailure: null,
    toasts: [],

    async loadPrompts() {
      set({ isLoading: true, error: null });
      try {
        const prompts = await ApiClient.listPrompts();
        set({ prompts, isLoading: false, loadFailure: null });
      } catch (failure) {
        logError("Store.loadPrompts: Error occurred:", failure);
        const text = failureMessage(failure, "Failed to load prompts");
        set({ error: text, isLoading: false, loadFailure: nativeReason(failure, text) });
        get().addToast({ type: "error", title: `Error: ${text}` });
      }
    },

    async searchPrompts(query) {
      set({ isSearching: true, error: null });
      try {
        const prompts = await ApiClient.searchPrompts(query);
        set({ prompts, isSearching: false });
      } catch (failure) {
        const text = failureMessage(failure, "Search failed");
        set({ error: text, isSearching: false });
        get().addToast({ type: "error", title: `Search Error: ${text}` });
      }
    },

    async loadTags() {
      try {
        set({ tags: await ApiClient.getAllTags() });
      } catch (failure) {
        logError("Store.loadTags: Error occurred:", failure);
        fail(failure, "Failed to load tags");
      }
    },

    async loadCategories() {
      try {
        set({ categories: await ApiClient.getAllCategories() });
      } catch (failure) {
        logError("Store.loadCategories: Error occurred:", failure);
        fail(failure, "Failed to load categories");
      }
    },

    async createPrompt(request) {
      try {
        const created = await ApiClient.createPrompt(request);
        set((state) => ({ prompts: [created, ...state.prompts] }));
        get().addToast({ type: "success", title: "Prompt created successfully" });
      } catch (failure) {
        fail(failure, "Failed to create prompt");
        throw failure;
      }
    },

    async updatePrompt(id, request) {
      try {
        const updated = await ApiClient.updatePrompt(id, request);
        replaceById(id, () => updated);
        get().addToast({ type: "success", title: "Prompt updated successfully" });
      } catch (failure) {
        fail(failure, "Failed to update prompt");
        throw failure;
      }
    },

    async restorePromptVersion(promptId, versionId) {
      try {
        const restored = await ApiClient.restorePromptVersion(promptId, versionId);
        replaceById(promptId, () => restored);
        get().addToast({ type: "success", title: "Version restored successfully" });
        return restored;
      } catch (failure) {
        fail(failure, "Failed to restore version");
        throw failure;
      }
    },

    async deletePrompt(id) {
      try {
        await ApiClient.deletePrompt(id);
        set((state) => ({ prompts: state.prompts.filter((p) => p.id !== id) }));
        get().addToast({ type: "success", title: "Prompt deleted successfully" });
      } catch (failure) {
        fail(failure, "Failed to delete prompt");
        throw failure;
      }
    },

    async toggleFavorite(id) {
      try {
        const favorite = await ApiClient.toggleFavorite(id);
        replaceById(id, (p) => ({ ...p, favorite }));
      } catch (failure) {
        fail(failure, "Failed to toggle favorite");
      }
    },

    addTestData: () => reloadAfter(ApiClient.addTestData, "Failed to add test data"),
    deleteAllPrompts: () =>
      reloadAfter(ApiClient.deleteAllPrompts, "Failed to delete all prompts"),

    setSearchQuery: (searchQuery) => set({ searchQuery }),
    setSelectedTags: (selectedTags) => set({ selectedTags }),
    setView: (view) => set({ view }),

    setTheme(theme) {
      set({ theme });
      writeItem(THEME_KEY, theme);
    },

    setAnalyticsEnabled(enabled) {
      set({ analyticsEnabled: enabled });
      writeItem(ANALYTICS_ENABLED_KEY, enabled ? "true" : "false");
      try {
        setAnalyticsGate(() => enabled);
      } catch {
        // Each step stands on its own.
      }
      if (!enabled) {
        try {
          clearAnalyticsQueue();
        } catch {
          // As above.
        }
      }
    },

    toggleAnalytics: () => get().setAnalyticsEnabled(!get().analyticsEnabled),

    addToast(toast) {
      const id = Math.random().toString(36).slice(2);
      set((state) => ({ toasts: [...state.toasts, { id, ...toast }] }));
      setTimeout(() => {
        try {
          get().removeToast(id);
        } catch {
          // The page is going away.
        }
      }, TOAST_LIFETIME_MS);
    },

    removeToast: (id) => set((state) => ({ toasts: state.toasts.filter((t) => t.id !== id) })),
    clearError: () => set({ error: null }),

    setTagColor: tagColors.set,
    removeTagColor: tagColors.remove,
    renameTagColor: tagColors.rename,
    setCategoryColor: categoryColors.set,
    removeCategoryColor: categoryColors.remove,
    renameCategoryColor: categoryColors.rename,
  };
});

// The gate answers the store's current switch until setAnalyticsEnabled replaces it.
setAnalyticsGate(() => useStore.getState().analyticsEnabled);
