// The main window: start-up of the native side, the store's lists, the native events, the update
// notice, and the layout with the list, the editor and the dialogs.
import { lazy, Suspense, useCallback, useDeferredValue, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";

import { AnalyticsConsentDialog } from "./components/AnalyticsConsentDialog";
import { ErrorBar } from "./components/ErrorBar";
import { Header } from "./components/Header";
import { ListArea } from "./components/ListArea";
import { LoadingScreen } from "./components/LoadingScreen";
import { EMPTY_FORM, PromptEditor, type CategoryMode, type EditorForm } from "./components/PromptEditor";
import { SearchBar, type ListFilters } from "./components/SearchBar";
import { withAddedTags } from "./components/TagInput";
import { ToastArea } from "./components/ToastArea";
import { ConfirmDialog } from "./components/ui/ConfirmDialog";
import { useProgressiveList } from "./hooks/useProgressiveList";
import { setAnalyticsContext } from "./lib/analytics_queue";
import { ApiClient, hasBridge } from "./lib/api_client";
import { categoryOptions as listCategories, filterPrompts, tagOptions as listTags, tagSuggestions } from "./lib/filter";
import { logDebug, logError, logWarn } from "./lib/log";
import { ANALYTICS_CONSENT_KEY, useStore } from "./lib/store";
import { themeClasses } from "./lib/theme";
import { tokenizerReady } from "./lib/tokens";
import { failureMessage, nativeReason, type HotkeySpec, type Prompt, type UpdateInfo } from "./lib/types";
import { detectPlatform, HEARTBEAT_CHECK_INTERVAL_MS, reportInstallIfNew, sendHeartbeatIfDue } from "./lib/usage_stats";
import { invoke } from "./shell/core";

const SettingsModal = lazy(() => import("./dialogs/SettingsModal"));
const CategoryManager = lazy(() => import("./dialogs/CategoryManager"));
const TagManager = lazy(() => import("./dialogs/TagManager"));
const VersionHistoryModal = lazy(() => import("./dialogs/VersionHistoryModal"));

export const STARTUP_FALLBACK_MS = 5000;
export const FIRST_UPDATE_CHECK_MS = 5000;
export const UPDATE_CHECK_INTERVAL_MS = 21_600_000;
const COPIED_MS = 2000;

const NO_FILTERS: ListFilters = { searchText: "", selectedCategory: "", selectedTag: "", showFavoritesOnly: false };

export interface SettingsValues {
  hotkey: HotkeySpec;
  theme?: string;
}

export function App() {
  const prompts = useStore((s) => s.prompts);
  const tags = useStore((s) => s.tags);
  const categories = useStore((s) => s.categories);
  const isLoading = useStore((s) => s.isLoading);
  const error = useStore((s) => s.error);
  const loadFailure = useStore((s) => s.loadFailure);
  const view = useStore((s) => s.view);
  const theme = useStore((s) => s.theme);
  const analyticsEnabled = useStore((s) => s.analyticsEnabled);
  const store = useStore.getState;

  const [isInitialized, setIsInitialized] = useState(false);
  const [currentHotkey, setCurrentHotkey] = useState<HotkeySpec | null>(null);
  // Why the hotkey could not be registered at start, until another one is saved.
  const [hotkeyFailure, setHotkeyFailure] = useState<string | null>(null);
  const [appVersion, setAppVersion] = useState("");
  const [availableUpdate, setAvailableUpdate] = useState<UpdateInfo | null>(null);
  const [isInstallingUpdate, setIsInstallingUpdate] = useState(false);
  const dismissedUpdateVersion = useRef<string | null>(null);

  const [isEditorOpen, setIsEditorOpen] = useState(false);
  const [editingPrompt, setEditingPrompt] = useState<Prompt | null>(null);
  const [editorForm, setEditorForm] = useState<EditorForm>(EMPTY_FORM);
  const [categoryMode, setCategoryMode] = useState<CategoryMode>("select");
  const [newCategoryName, setNewCategoryName] = useState("");
  const [isSaving, setIsSaving] = useState(false);
  const pendingTag = useRef("");
  const contentRef = useRef<HTMLTextAreaElement>(null);

  const [isSettingsOpen, setIsSettingsOpen] = useState(false);
  const [isCategoryManagerOpen, setIsCategoryManagerOpen] = useState(false);
  const [isTagManagerOpen, setIsTagManagerOpen] = useState(false);
  const [isVersionHistoryOpen, setIsVersionHistoryOpen] = useState(false);

  const [filters, setFilters] = useState<ListFilters>(NO_FILTERS);
  const deferredSearchText = useDeferredValue(filters.searchText);
  const [showFilters, setShowFilters] = useState(false);
  const [copiedIds, setCopiedIds] = useState<Set<string>>(() => new Set());
  const [isDeleteConfirmOpen, setIsDeleteConfirmOpen] = useState(false);
  const [pendingDeleteId, setPendingDeleteId] = useState<string | null>(null);

  // Start-up sequence; the main page shows after 5000 ms even while it still runs.
  useEffect(() => {
    let tornDown = false;
    const stops: (() => void)[] = [];
    const fallback = setTimeout(() => setIsInitialized(true), STARTUP_FALLBACK_MS);
    const finish = (ok: boolean, failure?: unknown, welcome = true) => {
      clearTimeout(fallback);
      if (tornDown) return;
      setIsInitialized(true);
      if (ok) {
        logDebug("🎉 Full initialization completed");
        // A library that could not be loaded is not welcomed: the list says why instead.
        if (welcome && !store().loadFailure) store().addToast({ type: "success", title: "Welcome to Quorvinel" });
        logDebug("✅ Initialization fully completed");
      } else {
        logError("❌ Initialization failed:", failure);
        store().addToast({ type: "error", title: "Initialization Error - App will continue to work" });
      }
    };

    const listenToNative = async () => {
      logDebug("📞 Setting up listeners...");
      const { listen } = await import("./shell/event");
      stops.push(
        await listen("hotkey-triggered", () => {
          logDebug("🔥 Hotkey triggered!");
          store().addToast({ type: "info", title: "Hotkey Activated" });
        }),
      );
      stops.push(
        await listen("prompts-data-changed", () => {
          logDebug("🔄 prompts-data-changed received, refreshing");
          const s = store();
          void s.loadPrompts();
          void s.loadTags();
          void s.loadCategories();
        }),
      );
      if (tornDown) for (const stop of stops.splice(0)) stop();
      logDebug("✅ Listeners set up successfully");
    };

    // The list shows token counts: it waits for the encoding, which loads beside the start.
    const tokenizer = tokenizerReady.catch((failure: unknown) => logWarn("Token encoding not loaded:", failure));
    const run = async () => {
      if (!hasBridge()) {
        await tokenizer;
        logDebug("⚡ Setting isInitialized to true");
        finish(true);
        return;
      }
      try {
        logDebug("📞 Calling init_app command");
        await invoke("init_app");
        logDebug("✅ init_app completed successfully");
        logDebug("📞 Loading prompts, tags, categories in parallel...");
        const s = store();
        await Promise.allSettled([s.loadPrompts(), s.loadTags(), s.loadCategories()]);
        logDebug("✅ Prompts, tags, categories loaded successfully");
        logDebug("📞 Getting current hotkey...");
        try {
          const spec = await invoke<HotkeySpec>("get_current_hotkey");
          if (!tornDown) setCurrentHotkey(spec);
          logDebug("✅ Current hotkey loaded:", spec);
        } catch {
          logWarn("⚠️ Failed to get current hotkey, using default");
        }
      } catch (failure) {
        useStore.setState({ loadFailure: nativeReason(failure, "Initialization failed") });
        finish(false, failure);
        return;
      }
      // A hotkey that cannot be registered (taken by another program) must not leave the page
      // without live updates: the listeners are attached either way.
      let registration: { failed: boolean; failure?: unknown } = { failed: false };
      try {
        logDebug("📞 Registering hotkey...");
        await invoke("register_hotkey");
        logDebug("✅ Hotkey registered successfully");
      } catch (failure) {
        registration = { failed: true, failure };
      }
      try {
        await listenToNative();
      } catch (failure) {
        finish(false, failure);
        return;
      }
      await tokenizer;
      logDebug("⚡ Setting isInitialized to true");
      // The registration's own words go on the page, with the way to choose another combination.
      if (registration.failed) {
        logError("❌ Hotkey registration failed:", registration.failure);
        setHotkeyFailure(nativeReason(registration.failure, "The hotkey could not be registered"));
        finish(true, undefined, false);
      } else finish(true);
    };
    void run();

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
  }, [store]);

  // The program's version for the header and the statistics; then the installation notice and a
  // heartbeat when one is due, and a heartbeat attempt every six hours.
  useEffect(() => {
    let live = true;
    const begin = (version: string) => {
      if (!live) return;
      setAppVersion(version);
      try {
        setAnalyticsContext({ app_version: version || undefined, platform: detectPlatform() });
      } catch {
        // Batches then go without the context.
      }
      reportInstallIfNew();
      void sendHeartbeatIfDue();
    };
    import("./shell/app")
      .then(({ getVersion }) => getVersion())
      .then((version) => begin(version ?? ""))
      .catch(() => begin(""));
    const heartbeats = setInterval(() => void sendHeartbeatIfDue(), HEARTBEAT_CHECK_INTERVAL_MS);
    return () => {
      live = false;
      clearInterval(heartbeats);
    };
  }, []);

  // The consent question, once the page has started, until it has been answered.
  const [isConsentDialogOpen, setIsConsentDialogOpen] = useState(false);
  const consentAnswered = useRef(false);
  useEffect(() => {
    if (!isInitialized) return;
    try {
      if (localStorage.getItem(ANALYTICS_CONSENT_KEY) !== "true") setIsConsentDialogOpen(true);
    } catch {
      // Unreadable storage keeps the question closed.
    }
  }, [isInitialized]);
  const answerConsent = (agreed: boolean) => {
    if (consentAnswered.current) return;
    consentAnswered.current = true;
    store().setAnalyticsEnabled(agreed);
    setIsConsentDialogOpen(false);
    try {
      localStorage.setItem(ANALYTICS_CONSENT_KEY, "true");
    } catch {
      // Asked again at the next start.
    }
  };

  // Where the shell saved a download (the export), or why it could not.
  useEffect(() => {
    if (!hasBridge()) return;
    let live = true;
    const stops: (() => void)[] = [];
    import("./shell/event")
      .then(async ({ listen }) => {
        const finished = await listen<{ path: string }>("shell://download-finished", (event) =>
          store().addToast({ type: "success", title: `Export saved - ${event.payload.path}` }),
        );
        const failed = await listen<{ error: string }>("shell://download-failed", (event) =>
          store().addToast({ type: "error", title: `Export failed - ${event.payload.error}` }),
        );
        stops.push(finished, failed);
        if (!live) for (const stop of stops.splice(0)) stop();
      })
      .catch(() => {});
    return () => {
      live = false;
      for (const stop of stops.splice(0)) stop();
    };
  }, [store]);

  // Update checks, inside the shell only: 5000 ms after mounting, then every six hours.
  useEffect(() => {
    if (!hasBridge()) return;
    let live = true;
    const check = async () => {
      try {
        const offer = await ApiClient.checkForUpdates();
        if (live && offer && offer.version !== dismissedUpdateVersion.current) setAvailableUpdate(offer);
      } catch {
        // The next check runs on schedule.
      }
    };
    const first = setTimeout(check, FIRST_UPDATE_CHECK_MS);
    const every = setInterval(check, UPDATE_CHECK_INTERVAL_MS);
    return () => {
      live = false;
      clearTimeout(first);
      clearInterval(every);
    };
  }, []);

  const installAvailableUpdate = async () => {
    setIsInstallingUpdate(true);
    try {
      await ApiClient.installUpdate();
      // Still running: nothing was installed (no update offered any more), so the notice works again.
      setIsInstallingUpdate(false);
    } catch {
      setIsInstallingUpdate(false);
      store().addToast({ type: "error", title: "Update failed to install — try again from Settings" });
    }
  };

  const dismissUpdate = () => {
    dismissedUpdateVersion.current = availableUpdate?.version ?? null;
    setAvailableUpdate(null);
  };

  // Editor.
  const categoryOptions = useMemo(() => listCategories(prompts), [prompts]);
  const tagOptions = useMemo(() => listTags(prompts), [prompts]);
  const editorTagSuggestions = useMemo(() => tagSuggestions(tags, tagOptions), [tags, tagOptions]);

  const modeFor = (category: string | null | undefined): CategoryMode =>
    category && categories.includes(category) ? "select" : "create";

  const fillEditor = (prompt: Prompt) => {
    setEditingPrompt(prompt);
    setEditorForm({
      title: prompt.title,
      content: prompt.content,
      category: prompt.category ?? "",
      tags: prompt.tags ?? [],
    });
    setCategoryMode(modeFor(prompt.category));
    setNewCategoryName(prompt.category && !categories.includes(prompt.category) ? prompt.category : "");
  };

  const resetEditorForm = () => {
    setEditorForm(EMPTY_FORM);
    setCategoryMode(categories.length === 0 ? "create" : "select");
    setNewCategoryName("");
    setEditingPrompt(null);
    pendingTag.current = "";
  };

  const openNewPromptEditor = () => {
    setCategoryMode(categories.length === 0 ? "create" : "select");
    setIsEditorOpen(true);
  };

  const openEditPromptEditor = useCallback(
    (prompt: Prompt) => {
      fillEditor(prompt);
      setIsEditorOpen(true);
    },
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [categories],
  );

  const closeEditor = () => {
    setIsEditorOpen(false);
    resetEditorForm();
  };

  const handleEditorSave = async () => {
    if (isSaving) return;
    if (!editorForm.title.trim() || !editorForm.content.trim()) {
      store().addToast({ type: "error", title: "Validation Error - Title and content are required" });
      return;
    }
    const category = categoryMode === "create" ? newCategoryName.trim() : editorForm.category;
    // A tag still being typed is saved too.
    const tagsToSave = withAddedTags(editorForm.tags, [pendingTag.current]);
    setIsSaving(true);
    try {
      if (editingPrompt) {
        await store().updatePrompt(editingPrompt.id, {
          title: editorForm.title,
          content: editorForm.content,
          category: category || null,
          tags: tagsToSave,
        });
      } else {
        await store().createPrompt({
          title: editorForm.title,
          content: editorForm.content,
          ...(category ? { category } : {}),
          tags: tagsToSave,
        });
      }
      if (categoryMode === "create" && newCategoryName.trim()) await store().loadCategories();
      resetEditorForm();
      setIsEditorOpen(false);
    } catch {
      // The store has posted its notification; the dialog keeps what was typed.
    } finally {
      setIsSaving(false);
    }
  };

  const onRestored = (prompt: Prompt) => {
    fillEditor(prompt);
    void store().loadTags();
    void store().loadCategories();
  };

  // Settings save: theme first, then (in the shell) the palette's theme and the hotkey.
  const handleSettingsSave = async ({ hotkey, theme: chosen }: SettingsValues) => {
    const nextTheme = chosen ?? store().theme;
    store().setTheme(nextTheme);
    if (!hasBridge()) {
      store().addToast({ type: "info", title: "Settings Saved - Hotkey and theme saved (Web mode)" });
      return;
    }
    try {
      const { emit } = await import("./shell/event");
      await emit("theme-changed", nextTheme);
    } catch {
      // The palette reads the stored theme when it next loads.
    }
    try {
      await invoke("register_hotkey_with_spec", { spec: hotkey });
      setCurrentHotkey(hotkey);
      setHotkeyFailure(null);
      store().addToast({ type: "success", title: "Settings Saved - Hotkey and theme updated" });
    } catch (failure) {
      logError("Failed to update hotkey:", failure);
      const message = typeof failure === "string" ? failure : failureMessage(failure, "Failed to update hotkey");
      store().addToast({ type: "error", title: `Hotkey unchanged: ${message}` });
    }
  };

  // List region.
  const filtered = useMemo(
    () =>
      filterPrompts(prompts, {
        search: deferredSearchText,
        category: filters.selectedCategory,
        tag: filters.selectedTag,
        favoritesOnly: filters.showFavoritesOnly,
      }),
    [prompts, deferredSearchText, filters.selectedCategory, filters.selectedTag, filters.showFavoritesOnly],
  );
  // Any change of the filters goes back to the first 50 cards.
  const filterKey = JSON.stringify([deferredSearchText, filters.selectedTag, filters.selectedCategory, filters.showFavoritesOnly]);
  const progressive = useProgressiveList(filtered, 50, 25, filterKey);
  // New results are read from their first card.
  const listArea = useRef<HTMLElement>(null);
  useLayoutEffect(() => {
    if (listArea.current) listArea.current.scrollTop = 0;
  }, [filterKey]);

  const changeFilters = useCallback((change: Partial<ListFilters>) => setFilters((f) => ({ ...f, ...change })), []);
  const clearAllFilters = () => setFilters(NO_FILTERS);
  const retryLoad = () => {
    const s = store();
    s.clearError();
    void s.loadPrompts();
    void s.loadTags();
    void s.loadCategories();
  };

  const copyPromptContent = useCallback(async (content: string, id: string) => {
    try {
      await navigator.clipboard.writeText(content);
      setCopiedIds((ids) => new Set(ids).add(id));
      setTimeout(
        () =>
          setCopiedIds((ids) => {
            const next = new Set(ids);
            next.delete(id);
            return next;
          }),
        COPIED_MS,
      );
      store().addToast({ type: "success", title: "Copied - Prompt content copied to clipboard" });
    } catch {
      store().addToast({ type: "error", title: "Copy Failed - Failed to copy prompt content" });
    }
  }, [store]);

  const requestDelete = useCallback((id: string) => {
    setPendingDeleteId(id);
    setIsDeleteConfirmOpen(true);
  }, []);

  const closeDeleteConfirm = () => {
    setIsDeleteConfirmOpen(false);
    setPendingDeleteId(null);
  };

  const confirmDelete = async () => {
    const id = pendingDeleteId;
    if (!id) return;
    try {
      await store().deletePrompt(id);
    } catch {
      // The store has posted its notification.
    }
    setPendingDeleteId(null);
  };

  const cardHandlers = useMemo(
    () => ({
      onCopy: copyPromptContent,
      onEdit: openEditPromptEditor,
      onDelete: requestDelete,
      onSelectCategory: (selectedCategory: string) => changeFilters({ selectedCategory }),
      onSelectTag: (selectedTag: string) => changeFilters({ selectedTag }),
    }),
    [copyPromptContent, openEditPromptEditor, requestDelete, changeFilters],
  );

  // Escape closes the topmost open dialog; the consent question is never closed by it.
  const escapeState = useRef({ isDeleteConfirmOpen, isSettingsOpen, isCategoryManagerOpen, isTagManagerOpen, isVersionHistoryOpen, isEditorOpen, editingPrompt });
  escapeState.current = { isDeleteConfirmOpen, isSettingsOpen, isCategoryManagerOpen, isTagManagerOpen, isVersionHistoryOpen, isEditorOpen, editingPrompt };
  const closeEditorRef = useRef(closeEditor);
  closeEditorRef.current = closeEditor;
  useEffect(() => {
    const handleEscapeKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      const s = escapeState.current;
      if (s.isDeleteConfirmOpen) {
        setIsDeleteConfirmOpen(false);
        setPendingDeleteId(null);
      } else if (s.isSettingsOpen) setIsSettingsOpen(false);
      else if (s.isCategoryManagerOpen) setIsCategoryManagerOpen(false);
      else if (s.isTagManagerOpen) setIsTagManagerOpen(false);
      else if (s.isVersionHistoryOpen) setIsVersionHistoryOpen(false);
      else if (s.isEditorOpen || s.editingPrompt) closeEditorRef.current();
    };
    document.addEventListener("keydown", handleEscapeKey);
    return () => document.removeEventListener("keydown", handleEscapeKey);
  }, []);

  if (!isInitialized) {
    return (
      <>
        <LoadingScreen />
        <ToastArea />
      </>
    );
  }

  return (
    <div id="app-root" className={`${themeClasses(theme)} flex h-screen flex-col bg-background text-foreground`}>
      <Header
        appVersion={appVersion}
        update={availableUpdate}
        isInstallingUpdate={isInstallingUpdate}
        onInstallUpdate={installAvailableUpdate}
        onDismissUpdate={dismissUpdate}
        view={view}
        onToggleView={() => store().setView(view === "list" ? "grid" : "list")}
        onNewPrompt={openNewPromptEditor}
        onOpenCategories={() => setIsCategoryManagerOpen(true)}
        onOpenTags={() => setIsTagManagerOpen(true)}
        onOpenSettings={() => setIsSettingsOpen(true)}
      />
      {error && !loadFailure && (
        <ErrorBar
          error={error}
          onAction={() => {
            store().clearError();
            void store().loadPrompts();
          }}
          onDismiss={() => store().clearError()}
        />
      )}
      {hotkeyFailure && (
        <ErrorBar
          error={hotkeyFailure}
          actionLabel="Open Settings"
          onAction={() => setIsSettingsOpen(true)}
          onDismiss={() => setHotkeyFailure(null)}
        />
      )}
      {isEditorOpen && (
        <PromptEditor
          isEditing={editingPrompt !== null}
          form={editorForm}
          onFormChange={(change) => setEditorForm((f) => ({ ...f, ...change }))}
          categoryMode={categoryMode}
          onCategoryModeChange={setCategoryMode}
          newCategoryName={newCategoryName}
          onNewCategoryNameChange={setNewCategoryName}
          categoryOptions={categoryOptions}
          tagSuggestions={editorTagSuggestions}
          onPendingTagChange={(text) => (pendingTag.current = text)}
          isSaving={isSaving}
          onSave={handleEditorSave}
          onClose={closeEditor}
          onOpenHistory={() => setIsVersionHistoryOpen(true)}
          contentRef={contentRef}
        />
      )}
      <SearchBar
        filters={filters}
        onChange={changeFilters}
        showFilters={showFilters}
        onToggleFilters={() => setShowFilters((v) => !v)}
        categoryOptions={categoryOptions}
        tagOptions={tagOptions}
      />
      <main ref={listArea} data-list-area className="min-h-0 flex-1 overflow-y-auto">
        <div className="mx-auto max-w-7xl px-4 py-4">
          <ListArea
            isLoading={isLoading}
            total={prompts.length}
            filtered={filtered}
            progressive={progressive}
            view={view}
            filters={filters}
            copiedIds={copiedIds}
            loadFailure={loadFailure}
            onRetryLoad={retryLoad}
            onClearFilters={clearAllFilters}
            onNewPrompt={openNewPromptEditor}
            card={cardHandlers}
          />
        </div>
      </main>
      <Suspense fallback={null}>
        {isSettingsOpen && (
          <SettingsModal
            isOpen
            onClose={() => setIsSettingsOpen(false)}
            onSave={handleSettingsSave}
            {...(currentHotkey ? { currentHotkey } : {})}
            currentTheme={theme}
            currentAnalyticsEnabled={analyticsEnabled}
            onToggleAnalytics={(enabled: boolean) => store().setAnalyticsEnabled(enabled)}
          />
        )}
        {isCategoryManagerOpen && <CategoryManager isOpen onClose={() => setIsCategoryManagerOpen(false)} />}
        {isTagManagerOpen && <TagManager isOpen onClose={() => setIsTagManagerOpen(false)} />}
        {isVersionHistoryOpen && editingPrompt && (
          <VersionHistoryModal prompt={editingPrompt} onClose={() => setIsVersionHistoryOpen(false)} onRestored={onRestored} />
        )}
      </Suspense>
      <ConfirmDialog
        isOpen={isDeleteConfirmOpen}
        onConfirm={confirmDelete}
        onClose={closeDeleteConfirm}
        title="Delete Prompt"
        message="Are you sure you want to delete this prompt? This action cannot be undone."
        confirmText="Delete"
        cancelText="Cancel"
        variant="danger"
      />
      <AnalyticsConsentDialog isOpen={isConsentDialogOpen} onAnswer={answerConsent} />
      <ToastArea />
    </div>
  );
}
