import { memo } from "react";

import { chipStyle } from "../lib/colors";
import { cn } from "../lib/cn";
import { contentExcerpt, moreTagsLabel, moreTagsTitle, shownTags } from "../lib/excerpt";
import { useStore } from "../lib/store";
import { countTokens, tokenText } from "../lib/tokens";
import type { Prompt } from "../lib/types";
import { cardIcon } from "./CardIcons";

export interface PromptCardProps {
  prompt: Prompt;
  view: "list" | "grid";
  copied: boolean;
  onCopy: (content: string, id: string) => void;
  onEdit: (prompt: Prompt) => void;
  onDelete: (id: string) => void;
  onSelectCategory: (category: string) => void;
  onSelectTag: (tag: string) => void;
}

// One formatter for every card: toLocaleDateString builds a new one at each call.
const dateFormat = new Intl.DateTimeFormat();
const dateText = (iso: string) => dateFormat.format(new Date(iso));

// The icons are made once: an element the card hands back unchanged is not rendered again. Each
// refers to the list's sprite (CardIcons.tsx).
const COPY_ICON = cardIcon("copy", "h-4 w-4");
const COPIED_ICON = cardIcon("copied", "h-4 w-4");
const EDIT_ICON = cardIcon("edit", "h-4 w-4");
const DELETE_ICON = cardIcon("delete", "h-4 w-4");
const CATEGORY_ICON = cardIcon("category", "h-3 w-3");
const FAVORITE_ICON = cardIcon("favorite", "h-4 w-4 scale-110 text-red-500");
const NOT_FAVORITE_ICON = cardIcon("not-favorite", "h-4 w-4 text-gray-400");

const iconButton = "rounded-md p-1.5 text-muted-foreground transition-colors hover:bg-accent hover:text-foreground";

export const PromptCard = memo(function PromptCard({
  prompt,
  view,
  copied,
  onCopy,
  onEdit,
  onDelete,
  onSelectCategory,
  onSelectTag,
}: PromptCardProps) {
  const tagColors = useStore((s) => s.tagColors);
  const categoryColors = useStore((s) => s.categoryColors);
  const toggleFavorite = () => void useStore.getState().toggleFavorite(prompt.id);
  const tags = shownTags(prompt.tags ?? []);
  const tokens = countTokens(prompt.content);

  return (
    <article data-prompt-id={prompt.id} className="smooth-appear card-modern group flex flex-col gap-2">
      <div className="flex items-start gap-2">
        <h3
          dir="auto"
          title={prompt.title}
          className={cn(
            "prompt-title prompt-title-selectable min-w-0 flex-1 text-base font-semibold",
            view === "grid" ? "line-clamp-2 break-words" : "truncate",
          )}
        >
          {prompt.title}
        </h3>
        <div className="flex shrink-0 items-center opacity-70 transition-opacity group-hover:opacity-100">
          <button
            type="button"
            className={cn(iconButton, copied && "text-green-600")}
            title={copied ? "Copied!" : "Copy to clipboard"}
            onClick={() => onCopy(prompt.content, prompt.id)}
          >
            {copied ? COPIED_ICON : COPY_ICON}
          </button>
          <button type="button" className={iconButton} title="Edit prompt" onClick={() => onEdit(prompt)}>
            {EDIT_ICON}
          </button>
          <button
            type="button"
            className={iconButton}
            title={prompt.favorite ? "Remove from favorites" : "Add to favorites"}
            aria-pressed={prompt.favorite}
            onClick={toggleFavorite}
          >
            {prompt.favorite ? FAVORITE_ICON : NOT_FAVORITE_ICON}
          </button>
          <button type="button" className={iconButton} title="Delete prompt" onClick={() => onDelete(prompt.id)}>
            {DELETE_ICON}
          </button>
        </div>
      </div>
      {(prompt.category || tags.shown.length > 0) && (
        <div className="flex flex-wrap gap-1.5">
          {prompt.category && (
            <button
              type="button"
              className="tag-modern gap-1"
              title={`Filter by category: ${prompt.category}`}
              style={chipStyle(categoryColors[prompt.category])}
              onClick={() => onSelectCategory(prompt.category!)}
            >
              {CATEGORY_ICON}
              <span dir="auto">{prompt.category}</span>
            </button>
          )}
          {tags.shown.map((tag) => (
            <button
              key={tag}
              type="button"
              className="tag-modern"
              title={`Filter by tag: ${tag}`}
              style={chipStyle(tagColors[tag])}
              onClick={() => onSelectTag(tag)}
            >
              #<span dir="auto">{tag}</span>
            </button>
          ))}
          {tags.more > 0 && (
            <span className="tag-modern cursor-default" title={moreTagsTitle(tags.more)}>
              {moreTagsLabel(tags.more)}
            </span>
          )}
        </div>
      )}
      {/* The padding sits outside the clamped paragraph, so the clamp cuts between whole lines. The
          excerpt is bounded: the clamp only clips what is drawn, it does not spare laying it out. */}
      <div className="gradient-border">
        <div className="px-3 py-2">
          <p dir="auto" className="prompt-content-selectable line-clamp-3 break-words text-sm">{contentExcerpt(prompt.content)}</p>
        </div>
      </div>
      {/* Each figure stays on one line; when the card is narrow whole figures move to the next line. */}
      <div className="flex flex-wrap items-center justify-between gap-x-3 gap-y-1 text-xs text-muted-foreground">
        <div className="flex flex-wrap gap-x-3 gap-y-1">
          <span className="whitespace-nowrap">Used {prompt.usage_count} times</span>
          <span className="whitespace-nowrap">{prompt.content.length} chars</span>
          <span className="whitespace-nowrap" title={tokens.estimated ? "Estimated from the length" : "Estimated token count"}>
            {tokenText(tokens)}
          </span>
        </div>
        <span className="whitespace-nowrap">{dateText(prompt.updated_at)}</span>
      </div>
    </article>
  );
});
