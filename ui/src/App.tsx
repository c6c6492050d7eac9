// The main window: it composes the start-up, the statistics, the update offer, the consent
// question, the editor's state and the Escape stack (each a hook of its own) with the list region
// and the layout of the list, the editor and the dialogs.
import { lazy, Suspense, useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";

import { AnalyticsConsentDialog } from "./components/AnalyticsConsentDialog";
import { ErrorBar } from "./components/ErrorBar";
import { Header } from "./components/Header";
import { ListArea } from "./components/ListArea";
import { LoadingScreen } from "./components/LoadingScreen";
import { PromptEditor } from "./components/PromptEditor";
import { SearchBar, type ListFilters } from "./components/SearchBar";
import { ToastArea } from "./components/ToastArea";
import { ConfirmDialog } from "./components/ui/ConfirmDialog";
import { useConsent } from "./hooks/useConsent";
import { useDownloadNotices } from "./hooks/useDownloadNotices";
import { useEditorState } from "./hooks/useEditorState";
import { useEscapeStack } from "./hooks/useEscapeStack";
import { usePreparedSearch } from "./hooks/usePreparedSearch";
import { useProgressiveList } from "./hooks/useProgressiveList";
import { useStartup } from "./hooks/useStartup";
import { useUpdateOffer } from "./hooks/useUpdateOffer";
import { useUsageStatistics } from "./hooks/useUsageStatistics";
import { hasBridge } from "./lib/api_client";
import { categoryOptions as listCategories, filterPrompts, tagOptions as listTags, tagSuggestions } from "./lib/filter";
import { logError } from "./lib/log";
import { useStore } from "./lib/store";
import { themeClasses } from "./lib/theme";
import { failureMessage, type HotkeySpec } from "./lib/types";
import { invoke } from "./shell/core";

const SettingsModal = lazy(() => import("./dialogs/SettingsModal"));
const CategoryManager = lazy(() => import("./dialogs/CategoryManager"));
const TagManager = lazy(() => import("./dialogs/TagManager"));
const VersionHistoryModal = lazy(() => import("./dialogs/VersionHistoryModal"));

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

  const { isInitialized, currentHotkey, setCurrentHotkey, hotkeyFailure, setHotkeyFailure } = useStartup();
  const appVersion = useUsageStatistics();
  useDownloadNotices();
  const { availableUpdate, isInstallingUpdate, installAvailableUpdate, dismissUpdate } = useUpdateOffer();
  const { isConsentDialogOpen, answerConsent } = useConsent(isInitialized);
  const editor = useEditorState(categories);
  const contentRef = useRef<HTMLTextAreaElement>(null);

  const [isSettingsOpen, setIsSettingsOpen] = useState(false);
  const [isCategoryManagerOpen, setIsCategoryManagerOpen] = useState(false);
  const [isTagManagerOpen, setIsTagManagerOpen] = useState(false);
  const [isVersionHistoryOpen, setIsVersionHistoryOpen] = useState(false);

  const [filters, setFilters] = useState<ListFilters>(NO_FILTERS);
  // The search field shows what is typed at once and hands it on as a transition (SearchBar), so
  // filters.searchText is the list's deferred copy of it. Clearing the filters here starts the
  // field anew.
  const [searchResets, setSearchResets] = useState(0);
  const [showFilters, setShowFilters] = useState(false);
  const [copiedIds, setCopiedIds] = useState<Set<string>>(() => new Set());
  const [isDeleteConfirmOpen, setIsDeleteConfirmOpen] = useState(false);
  const [pendingDeleteId, setPendingDeleteId] = useState<string | null>(null);

  // The choices the editor and the filters offer.
  const categoryOptions = useMemo(() => listCategories(prompts), [prompts]);
  const tagOptions = useMemo(() => listTags(prompts), [prompts]);
  const editorTagSuggestions = useMemo(() => tagSuggestions(tags, tagOptions), [tags, tagOptions]);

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
        search: filters.searchText,
        category: filters.selectedCategory,
        tag: filters.selectedTag,
        favoritesOnly: filters.showFavoritesOnly,
      }),
    [prompts, filters.searchText, filters.selectedCategory, filters.selectedTag, filters.showFavoritesOnly],
  );
  usePreparedSearch(prompts);
  // Any change of the filters goes back to the first 50 cards.
  const filterKey = JSON.stringify([filters.searchText, filters.selectedTag, filters.selectedCategory, filters.showFavoritesOnly]);
  const progressive = useProgressiveList(filtered, 50, 25, filterKey);
  // New results are read from their first card. The area is moved back only when it was scrolled:
  // setting its position lays out the new cards at once, in the middle of the render.
  const listArea = useRef<HTMLElement>(null);
  const listScrolled = useRef(false);
  useLayoutEffect(() => {
    if (listArea.current && listScrolled.current) listArea.current.scrollTop = 0;
  }, [filterKey]);

  const changeFilters = useCallback((change: Partial<ListFilters>) => setFilters((f) => ({ ...f, ...change })), []);
  const clearAllFilters = useCallback(() => {
    setFilters(NO_FILTERS);
    setSearchResets((n) => n + 1);
  }, []);
  const retryLoad = useCallback(() => {
    const s = store();
    s.clearError();
    void s.loadPrompts();
    void s.loadTags();
    void s.loadCategories();
  }, [store]);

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
      onEdit: editor.openEditPromptEditor,
      onDelete: requestDelete,
      onSelectCategory: (selectedCategory: string) => changeFilters({ selectedCategory }),
      onSelectTag: (selectedTag: string) => changeFilters({ selectedTag }),
    }),
    [copyPromptContent, editor.openEditPromptEditor, requestDelete, changeFilters],
  );

  // Escape closes the topmost open dialog; the consent question is never closed by it.
  useEscapeStack([
    [isDeleteConfirmOpen, closeDeleteConfirm],
    [isSettingsOpen, () => setIsSettingsOpen(false)],
    [isCategoryManagerOpen, () => setIsCategoryManagerOpen(false)],
    [isTagManagerOpen, () => setIsTagManagerOpen(false)],
    [isVersionHistoryOpen, () => setIsVersionHistoryOpen(false)],
    [editor.isEditorOpen || editor.editingPrompt !== null, editor.closeEditor],
  ]);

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
        onNewPrompt={editor.openNewPromptEditor}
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
      {editor.isEditorOpen && (
        <PromptEditor
          isEditing={editor.editingPrompt !== null}
          form={editor.editorForm}
          onFormChange={editor.changeForm}
          categoryMode={editor.categoryMode}
          onCategoryModeChange={editor.setCategoryMode}
          newCategoryName={editor.newCategoryName}
          onNewCategoryNameChange={editor.setNewCategoryName}
          categoryOptions={categoryOptions}
          tagSuggestions={editorTagSuggestions}
          onPendingTagChange={editor.setPendingTag}
          isSaving={editor.isSaving}
          onSave={editor.saveEditor}
          onClose={editor.closeEditor}
          onOpenHistory={() => setIsVersionHistoryOpen(true)}
          contentRef={contentRef}
          contentReader={editor.contentReader}
          contentKey={editor.contentKey}
        />
      )}
      <SearchBar
        key={searchResets}
        filters={filters}
        onChange={changeFilters}
        showFilters={showFilters}
        onToggleFilters={() => setShowFilters((v) => !v)}
        categoryOptions={categoryOptions}
        tagOptions={tagOptions}
      />
      <main
        ref={listArea}
        data-list-area
        className="min-h-0 flex-1 overflow-y-auto"
        onScroll={(e) => (listScrolled.current = e.currentTarget.scrollTop > 0)}
      >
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
            onNewPrompt={editor.openNewPromptEditor}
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
        {isVersionHistoryOpen && editor.editingPrompt && (
          <VersionHistoryModal
            prompt={editor.editingPrompt}
            onClose={() => setIsVersionHistoryOpen(false)}
            onRestored={editor.restoredVersion}
          />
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
