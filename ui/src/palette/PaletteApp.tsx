// The palette page: a keyboard-driven picker over the prompt list. The native side shows, focuses
// and hides its window; each focus gain clears the search and reloads, and a pick asks the native
// side to insert the prompt into the window that had the focus before.
import { Heart } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { InfiniteScrollTrigger } from "../components/InfiniteScrollTrigger";
import { usePreparedSearch } from "../hooks/usePreparedSearch";
import { ApiClient, logDebug, logError, logWarn } from "../lib/api_client";
import { useStore } from "../lib/store";
import type { Prompt } from "../lib/types";
import { invoke } from "../shell/core";
import { listen, type UnlistenFn } from "../shell/event";
import { DRAG_REGION_ATTRIBUTE, getCurrentWindow, LogicalSize, WINDOW_FOCUS_EVENT } from "../shell/window";
import { PaletteItem } from "./PaletteItem";
import { matchPrompts, scrollDelta } from "./palette_list";
import { usePagedList } from "./usePagedList";

const PAGE_SIZE = 50;
const FAST_NAVIGATION_MS = 120;
const FOCUS_DELAY_MS = 50;
const FOCUS_GAIN_DELAY_MS = 100;

interface PaletteState {
  allPrompts: Prompt[];
  selectedIndex: number;
  searchQuery: string;
  showFavoritesOnly: boolean;
  isLoading: boolean;
}

const START: PaletteState = {
  allPrompts: [],
  selectedIndex: 0,
  searchQuery: "",
  showFavoritesOnly: false,
  isLoading: false,
};

async function hidePalette(): Promise<void> {
  try {
    await invoke("hide_palette");
  } catch (error) {
    logError("Failed to hide palette:", error);
  }
}

async function insertPrompt(prompt: Prompt): Promise<void> {
  try {
    await invoke("insert_and_hide", { id: prompt.id, text: prompt.content });
  } catch (error) {
    logError("Failed to insert prompt:", error);
  }
}

async function openMainWindow(): Promise<void> {
  try {
    await invoke("show_main_window");
    await invoke("hide_palette");
  } catch (error) {
    logError("Failed to open main window:", error);
  }
}

export function PaletteApp() {
  const theme = useStore((s) => s.theme);
  const setTheme = useStore((s) => s.setTheme);
  const [state, setState] = useState<PaletteState>(START);
  // A change that sets what the state already holds keeps the same state, so nothing renders.
  const update = useCallback(
    (change: Partial<PaletteState>) =>
      setState((s) =>
        (Object.keys(change) as (keyof PaletteState)[]).every((key) => Object.is(s[key], change[key]))
          ? s
          : { ...s, ...change },
      ),
    [],
  );

  // A pick is taken once until the palette is shown again: a second Return or click while the
  // first is on its way would paste the prompt twice.
  const picked = useRef(false);
  const pickOnce = useCallback((prompt: Prompt) => {
    if (picked.current) return;
    picked.current = true;
    void insertPrompt(prompt);
  }, []);

  const isFirstLoad = useRef(true);
  const isLoadInFlight = useRef(false);
  const lastArrowKeyTime = useRef(0);
  const isFastNavigation = useRef(false);
  const panelRef = useRef<HTMLDivElement>(null);
  const searchRef = useRef<HTMLInputElement>(null);
  const resultsRef = useRef<HTMLDivElement>(null);

  usePreparedSearch(state.allPrompts);
  const matchingPrompts = useMemo(
    () => matchPrompts(state.allPrompts, state.searchQuery, state.showFavoritesOnly),
    [state.allPrompts, state.searchQuery, state.showFavoritesOnly],
  );
  const paged = usePagedList({ items: matchingPrompts, pageSize: PAGE_SIZE, initialPageSize: PAGE_SIZE });
  const { visibleItems, hasMore, loadMore, reset: resetPaging } = paged;

  // A new number of matches selects the first row (in the same render, so no frame shows a
  // selection past the end); the paged list returns to its first page by itself.
  const [seenCount, setSeenCount] = useState(-1);
  let selectedIndex = state.selectedIndex;
  if (seenCount !== matchingPrompts.length) {
    setSeenCount(matchingPrompts.length);
    if (state.selectedIndex !== 0) update({ selectedIndex: 0 });
    selectedIndex = 0;
  }

  const focusNow = useCallback(() => {
    panelRef.current?.focus();
    searchRef.current?.focus();
  }, []);
  const focusSearchField = useCallback(() => {
    setTimeout(focusNow, FOCUS_DELAY_MS);
  }, [focusNow]);

  const resetPaletteState = useCallback(() => {
    update({ selectedIndex: 0, showFavoritesOnly: false, searchQuery: "" });
    if (resultsRef.current) resultsRef.current.scrollTop = 0;
    resetPaging();
  }, [update, resetPaging]);

  const loadPalettePrompts = useCallback(async () => {
    if (isLoadInFlight.current) return;
    isLoadInFlight.current = true;
    setState((s) => {
      const isLoading = s.allPrompts.length === 0 && isFirstLoad.current;
      return s.isLoading === isLoading ? s : { ...s, isLoading };
    });
    try {
      const list = await ApiClient.listPrompts();
      // An unchanged library gives back the list already shown: the state stays as it is, so
      // nothing is filtered or rendered again.
      setState((s) =>
        s.allPrompts === list && !s.isLoading && s.selectedIndex === 0
          ? s
          : { ...s, allPrompts: list, isLoading: false, selectedIndex: 0 },
      );
      isFirstLoad.current = false;
      resetPaging();
      focusSearchField();
    } catch (error) {
      // The list shown stays: a failed read never empties it.
      logError("❌ Failed to load prompts:", error);
      update({ isLoading: false });
    } finally {
      isLoadInFlight.current = false;
    }
  }, [update, resetPaging, focusSearchField]);

  // Set up once for the page's life; a listener whose set-up finishes after the component went
  // away is removed at once.
  useEffect(() => {
    let disposed = false;
    const stops: UnlistenFn[] = [];
    const keep = (pending: Promise<UnlistenFn>) =>
      pending.then(
        (stop) => (disposed ? stop() : stops.push(stop)),
        (error: unknown) => logDebug("Palette listener not set up:", error),
      );

    resetPaletteState();
    void loadPalettePrompts();
    keep(listen("prompts-data-changed", () => void loadPalettePrompts()));
    keep(
      getCurrentWindow().listen(WINDOW_FOCUS_EVENT, () => {
        picked.current = false;
        resetPaletteState();
        void loadPalettePrompts();
        setTimeout(focusNow, FOCUS_GAIN_DELAY_MS);
      }),
    );
    keep(
      listen<unknown>("theme-changed", (event) => {
        try {
          if (typeof event.payload === "string" && event.payload) setTheme(event.payload);
        } catch (error) {
          logWarn("Palette theme not applied:", error);
        }
      }),
    );
    focusSearchField();
    const current = getCurrentWindow();
    current
      .setResizable(true)
      .then(() => current.setMinSize(new LogicalSize(420, 320)))
      .catch((error: unknown) => logDebug("Palette window call refused:", error));

    return () => {
      disposed = true;
      for (const stop of stops.splice(0)) stop();
    };
    // Once for the page's life: every callback here is stable.
  }, [focusNow, focusSearchField, loadPalettePrompts, resetPaletteState, setTheme]);

  // Keep the selected row in view, one more row's height below it when moving down.
  useEffect(() => {
    const list = resultsRef.current;
    if (!list) return;
    const fast = isFastNavigation.current;
    list.style.scrollBehavior = fast ? "auto" : "";
    const row = list.querySelector<HTMLElement>(`.prompt-item[data-index="${selectedIndex}"]`);
    if (!row) return;
    const by = scrollDelta(list.getBoundingClientRect(), row.getBoundingClientRect());
    if (by !== 0) list.scrollBy({ top: by, behavior: fast ? "auto" : "smooth" });
  }, [selectedIndex]);

  const pick = useCallback(
    (prompt: Prompt, index: number) => {
      update({ selectedIndex: index });
      pickOnce(prompt);
    },
    [update, pickOnce],
  );

  const toggleFavorites = () => setState((s) => ({ ...s, showFavoritesOnly: !s.showFavoritesOnly, selectedIndex: 0 }));

  const onKeyDown = (event: React.KeyboardEvent) => {
    const last = visibleItems.length - 1;
    switch (event.key) {
      case "ArrowDown":
      case "ArrowUp": {
        event.preventDefault();
        const now = Date.now();
        isFastNavigation.current = now - lastArrowKeyTime.current < FAST_NAVIGATION_MS;
        lastArrowKeyTime.current = now;
        if (last < 0) return;
        if (event.key === "ArrowUp") {
          update({ selectedIndex: Math.max(selectedIndex - 1, 0) });
          return;
        }
        const next = Math.min(selectedIndex + 1, last);
        update({ selectedIndex: next });
        if (next === last && hasMore) loadMore();
        return;
      }
      case "Enter": {
        event.preventDefault();
        const prompt = visibleItems[selectedIndex];
        if (prompt) pickOnce(prompt);
        return;
      }
      case "Escape":
        event.preventDefault();
        void hidePalette();
        return;
      case "f":
      case "F":
        if (!event.ctrlKey && !event.metaKey) return;
        event.preventDefault();
        toggleFavorites();
        return;
    }
  };

  const onKeyUp = () => {
    isFastNavigation.current = false;
    if (resultsRef.current) resultsRef.current.style.scrollBehavior = "";
  };

  const results = () => {
    if (state.isLoading && matchingPrompts.length === 0) return <div className="loading">Loading prompts...</div>;
    if (matchingPrompts.length === 0) {
      return <div className="no-results">{state.searchQuery ? "No prompts found" : "No prompts available"}</div>;
    }
    return (
      <>
        {visibleItems.map((prompt, index) => (
          <PaletteItem
            key={prompt.id}
            prompt={prompt}
            index={index}
            isSelected={index === selectedIndex}
            onClick={pick}
          />
        ))}
        <InfiniteScrollTrigger
          hasMore={hasMore}
          isLoading={paged.isLoading}
          onLoadMore={loadMore}
          className="loading-more"
        />
      </>
    );
  };

  return (
    <div
      ref={panelRef}
      className={`palette-container theme-${theme}`}
      tabIndex={-1}
      onKeyDown={onKeyDown}
      onKeyUp={onKeyUp}
      onClick={() => setTimeout(() => searchRef.current?.focus(), FOCUS_DELAY_MS)}
    >
      <div className="drag-bar" {...{ [DRAG_REGION_ATTRIBUTE]: "" }} />
      <div className="search-container">
        <input
          ref={searchRef}
          className="search-input"
          type="text"
          dir="auto"
          placeholder="Search prompts..."
          autoComplete="off"
          value={state.searchQuery}
          onChange={(event) => update({ searchQuery: event.target.value })}
        />
        <button
          type="button"
          className={state.showFavoritesOnly ? "favorites-button active" : "favorites-button"}
          title={state.showFavoritesOnly ? "Show all prompts" : "Show only favorites"}
          onClick={toggleFavorites}
        >
          <Heart size={24} fill="none" />
        </button>
        <button
          type="button"
          className="close-button"
          title="Close palette"
          onMouseDown={() => void hidePalette()}
        >
          ✕
        </button>
      </div>
      <div ref={resultsRef} className="results-container">
        {results()}
      </div>
      <div className="footer">
        <span>↑↓ Navigate • Enter Select • Ctrl+F Favorites • Esc Close</span>
        <button type="button" className="manage-button" onClick={() => void openMainWindow()}>
          Manage Prompts
        </button>
      </div>
    </div>
  );
}
