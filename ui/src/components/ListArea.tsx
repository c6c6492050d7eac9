// The scrolling list area: the loading indicator, a failed load with its reason and Retry, the
// filter summary, the two empty states, and the cards shown progressively.
import { Plus, RotateCw, Search, TriangleAlert, X } from "lucide-react";
import { memo, useRef } from "react";

import { useCardFocus } from "../hooks/useCardFocus";
import { useProgressiveList } from "../hooks/useProgressiveList";
import { useShownAfter } from "../hooks/useShownAfter";
import { cn } from "../lib/cn";
import type { Prompt } from "../lib/types";
import { CardIconSprite } from "./CardIcons";
import { InfiniteScrollTrigger } from "./InfiniteScrollTrigger";
import { PromptCard, type PromptCardProps } from "./PromptCard";
import type { ListFilters } from "./SearchBar";
import { Button } from "./ui/Button";

export interface ListAreaProps {
  isLoading: boolean;
  total: number;
  filtered: Prompt[];
  progressive: ReturnType<typeof useProgressiveList<Prompt>>;
  view: "list" | "grid";
  filters: ListFilters;
  copiedIds: Set<string>;
  loadFailure: string | null;
  onRetryLoad: () => void;
  onClearFilters: () => void;
  onNewPrompt: () => void;
  card: Omit<PromptCardProps, "prompt" | "copied" | "view">;
}

function LoadingIndicator() {
  return (
    <div data-list-loading className="flex flex-col items-center justify-center gap-4 py-16">
      <div className="relative h-12 w-12">
        <div className="absolute inset-0 animate-spin rounded-full border-4 border-primary/20 border-t-primary" />
        <div
          className="absolute inset-2 animate-spin rounded-full border-4 border-primary/10 border-b-primary/60"
          style={{ animationDirection: "reverse", animationDuration: "1.5s" }}
        />
      </div>
      <p className="text-sm text-muted-foreground">Loading prompts...</p>
      <div className="flex gap-1">
        {[0, 150, 300].map((delay) => (
          <span key={delay} className="h-2 w-2 animate-bounce rounded-full bg-primary" style={{ animationDelay: `${delay}ms` }} />
        ))}
      </div>
    </div>
  );
}

function EmptyState({ icon, badge, badgeClass, title, text, children }: {
  icon: React.ReactNode;
  badge: string;
  badgeClass: string;
  title: string;
  text: string;
  children: React.ReactNode;
}) {
  return (
    <div className="animate-fade-in flex flex-col items-center py-16 text-center">
      <div className="relative mb-4">
        <div className="animate-float flex h-16 w-16 items-center justify-center rounded-2xl bg-primary/10 text-primary">{icon}</div>
        <span className={cn("absolute -right-1 -top-1 flex h-5 w-5 items-center justify-center rounded-full text-xs font-bold text-white", badgeClass)}>
          {badge}
        </span>
      </div>
      <h3 className="text-lg font-semibold">{title}</h3>
      <p className="mt-1 max-w-md text-sm text-muted-foreground">{text}</p>
      <div className="mt-4 flex gap-2">{children}</div>
    </div>
  );
}

// A reload of a list already shown covers it only once it has run this long: most answer well
// within it (an unchanged library is answered from what the native side kept).
export const COVER_DELAY_MS = 200;

// While the store reloads, the indicator covers the list's place; the list stays mounted and
// laid out beneath it, so a reload that brings the same prompts builds no card again and the
// scrolling area keeps its size and position (a change would flash its scroll bar, whose fade is
// repainted frame by frame). With nothing listed yet the indicator shows at once. The area itself
// takes the focus when the card that had it goes away.
export const ListArea = memo(function ListArea(props: ListAreaProps) {
  const coverDue = useShownAfter(props.isLoading, COVER_DELAY_MS);
  const covered = props.isLoading && (props.total === 0 || coverDue);
  const area = useRef<HTMLDivElement>(null);
  useCardFocus(area);
  return (
    <div
      ref={area}
      data-list-region
      tabIndex={-1}
      className="relative rounded-lg outline-none focus-visible:ring-1 focus-visible:ring-ring"
    >
      <CardIconSprite />
      <div aria-hidden={covered || undefined}>
        <ListContent {...props} />
      </div>
      {covered && (
        <div className="absolute inset-0 z-10 bg-background">
          <div className="sticky top-0">
            <LoadingIndicator />
          </div>
        </div>
      )}
    </div>
  );
});

function ListContent(props: ListAreaProps) {
  const { total, filtered, progressive, view, filters, copiedIds, onClearFilters, onNewPrompt, card } = props;
  if (props.loadFailure !== null) {
    return (
      <div role="alert" data-load-failure>
        <EmptyState
        icon={<TriangleAlert className="h-8 w-8" />}
        badge="!"
        badgeClass="bg-red-700"
        title="Your prompts could not be loaded"
        text={props.loadFailure}
      >
        <Button className="micro-bounce" onClick={props.onRetryLoad}>
          <RotateCw className="mr-2 h-4 w-4" />
          Retry
        </Button>
      </EmptyState>
      </div>
    );
  }
  const anyFilter = Boolean(filters.searchText || filters.selectedCategory || filters.selectedTag || filters.showFavoritesOnly);
  return (
    <>
      {total > 0 && anyFilter && (
        <div data-filter-summary className="mb-4 flex items-center justify-between gap-3 rounded-lg border border-border/50 px-4 py-2">
          <div className="flex items-start gap-2 text-sm">
            <Search className="mt-0.5 h-4 w-4 text-muted-foreground" />
            <div>
              <div>
                Found <span className="font-semibold text-primary">{filtered.length}</span> of {total} prompts
              </div>
              <div className="text-xs text-muted-foreground">
                {/* The user's texts keep their own direction inside the sentence. */}
                {filters.searchText && (
                  <>
                    Matching &quot;<span dir="auto">{filters.searchText}</span>&quot;
                  </>
                )}
                {filters.selectedCategory && (
                  <>
                    {" • Category: "}
                    <span dir="auto">{filters.selectedCategory}</span>
                  </>
                )}
                {filters.selectedTag && (
                  <>
                    {" • Tag: "}
                    <span dir="auto">{filters.selectedTag}</span>
                  </>
                )}
                {filters.showFavoritesOnly && " • Favorites only"}
              </div>
            </div>
          </div>
          <Button variant="outline" size="sm" className="micro-bounce" onClick={onClearFilters}>
            <X className="mr-1 h-3 w-3" />
            Clear all filters
          </Button>
        </div>
      )}
      {total === 0 ? (
        <EmptyState
          icon={<Plus className="h-8 w-8" />}
          badge="!"
          badgeClass="bg-primary"
          title="No prompts yet"
          text="Start building your prompt library by creating your first prompt. It's quick and easy!"
        >
          <Button className="micro-bounce shadow-soft hover:shadow-glow" onClick={onNewPrompt}>
            <Plus className="mr-2 h-4 w-4" />
            Create Your First Prompt
          </Button>
        </EmptyState>
      ) : filtered.length === 0 ? (
        <EmptyState
          icon={<Search className="h-8 w-8" />}
          badge="?"
          badgeClass="bg-amber-500"
          title="No matching prompts"
          text="Try adjusting your search terms or filters to discover the prompts you're looking for."
        >
          <Button variant="outline" className="micro-bounce" onClick={onClearFilters}>
            <X className="mr-2 h-4 w-4" />
            Clear filters
          </Button>
          <Button className="micro-bounce" onClick={onNewPrompt}>
            <Plus className="mr-2 h-4 w-4" />
            Create New Prompt
          </Button>
        </EmptyState>
      ) : (
        <>
          <div
            data-prompt-list={view}
            className={view === "grid" ? "grid grid-cols-1 gap-3 md:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4" : "flex flex-col gap-3"}
          >
            {/* Keyed by prompt: a card, and the control focused in it, stays with its prompt when a
                reload or a filter moves it; a card whose prompt did not change is not rendered. */}
            {progressive.visibleItems.map((prompt) => (
              <PromptCard key={prompt.id} prompt={prompt} view={view} copied={copiedIds.has(prompt.id)} {...card} />
            ))}
          </div>
          <InfiniteScrollTrigger
            hasMore={progressive.hasMore}
            isLoading={progressive.isLoading}
            onLoadMore={progressive.loadMore}
            className="mt-6"
          />
        </>
      )}
    </>
  );
}
