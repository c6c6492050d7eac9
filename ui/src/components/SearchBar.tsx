// The search field, the Filters button with its badge, the favourites switch and the filter panel.
import { Filter, Heart, Search, X } from "lucide-react";
import { startTransition, useState } from "react";

import { cn } from "../lib/cn";
import { Button } from "./ui/Button";

export interface ListFilters {
  searchText: string;
  selectedCategory: string;
  selectedTag: string;
  showFavoritesOnly: boolean;
}

export interface SearchBarProps {
  filters: ListFilters;
  onChange: (change: Partial<ListFilters>) => void;
  showFilters: boolean;
  onToggleFilters: () => void;
  categoryOptions: string[];
  tagOptions: string[];
}

const selectClass = "h-9 w-full rounded-md border border-border bg-background px-2 text-sm";

export function SearchBar({ filters, onChange, showFilters, onToggleFilters, categoryOptions, tagOptions }: SearchBarProps) {
  const [focused, setFocused] = useState(false);
  // The field's text, shown at once; the page's filters take it as a transition, which the next
  // keystroke may interrupt, so typing stays quick while the list follows. It starts from the
  // filters' text (the page mounts a new bar when it clears them).
  const [text, setText] = useState(filters.searchText);
  const changeText = (searchText: string) => {
    setText(searchText);
    startTransition(() => onChange({ searchText }));
  };
  const setCount = (filters.selectedCategory ? 1 : 0) + (filters.selectedTag ? 1 : 0);
  return (
    <div className="gradient-bg border-b border-border/50">
      <div className="mx-auto max-w-7xl space-y-3 px-4 py-3">
        <div className="flex flex-col gap-2 sm:flex-row">
          <div className="relative flex-1">
            <Search
              className={cn(
                "pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2",
                focused ? "text-primary" : "text-muted-foreground",
              )}
            />
            <input
              type="text"
              dir="auto"
              value={text}
              onChange={(e) => changeText(e.target.value)}
              onFocus={() => setFocused(true)}
              onBlur={() => setFocused(false)}
              placeholder="Search prompts..."
              className="h-10 w-full rounded-md border border-border bg-background pl-9 pr-9 text-sm outline-none focus:ring-1 focus:ring-ring"
            />
            {text && (
              <button
                type="button"
                aria-label="Clear search"
                className="absolute right-2 top-1/2 -translate-y-1/2 rounded p-1 text-muted-foreground hover:text-foreground"
                onClick={() => changeText("")}
              >
                <X className="h-4 w-4" />
              </button>
            )}
          </div>
          <div className="flex gap-2">
            <Button variant="outline" className="micro-bounce relative h-10" onClick={onToggleFilters}>
              <Filter className="mr-2 h-4 w-4" />
              Filters
              {setCount > 0 && (
                <span
                  data-filter-count
                  className="ml-2 rounded-full bg-primary px-1.5 text-xs leading-5 text-primary-foreground"
                >
                  {setCount}
                </span>
              )}
            </Button>
            <button
              type="button"
              title={filters.showFavoritesOnly ? "Show all prompts" : "Show only favorites"}
              aria-pressed={filters.showFavoritesOnly}
              onClick={() => onChange({ showFavoritesOnly: !filters.showFavoritesOnly })}
              className={cn(
                "micro-bounce flex h-10 w-10 items-center justify-center rounded-md border border-border",
                filters.showFavoritesOnly ? "bg-gradient-to-r from-red-500 to-pink-500 text-white" : "bg-secondary/30",
              )}
            >
              <Heart className={cn("h-4 w-4", filters.showFavoritesOnly && "fill-white")} />
            </button>
          </div>
        </div>
        {showFilters && (
          <div className="glass-effect animate-slide-in grid gap-3 rounded-lg p-3 sm:grid-cols-2">
            <label className="space-y-1 text-sm font-medium">
              <span>Category</span>
              <select
                aria-label="Category"
                className={selectClass}
                value={filters.selectedCategory}
                onChange={(e) => onChange({ selectedCategory: e.target.value })}
              >
                <option value="">All Categories</option>
                {categoryOptions.map((c) => (
                  <option key={c} value={c} dir="auto">
                    {c}
                  </option>
                ))}
              </select>
            </label>
            <label className="space-y-1 text-sm font-medium">
              <span>Tag</span>
              <select aria-label="Tag" className={selectClass} value={filters.selectedTag} onChange={(e) => onChange({ selectedTag: e.target.value })}>
                <option value="">All Tags</option>
                {tagOptions.map((t) => (
                  <option key={t} value={t} dir="auto">
                    {t}
                  </option>
                ))}
              </select>
            </label>
          </div>
        )}
      </div>
    </div>
  );
}
