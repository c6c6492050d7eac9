import { Check, Copy, Heart, SquarePen, Tag, Trash2 } from "lucide-react";
import { memo } from "react";

import { chipStyle } from "../lib/colors";
import { cn } from "../lib/cn";
import { useStore } from "../lib/store";
import { estimateTokens } from "../lib/tokens";
import type { Prompt } from "../lib/types";

export interface PromptCardProps {
  prompt: Prompt;
  copied: boolean;
  onCopy: (content: string, id: string) => void;
  onEdit: (prompt: Prompt) => void;
  onDelete: (id: string) => void;
  onSelectCategory: (category: string) => void;
  onSelectTag: (tag: string) => void;
}

const iconButton = "rounded-md p-1.5 text-muted-foreground transition-colors hover:bg-accent hover:text-foreground";

export const PromptCard = memo(function PromptCard({
  prompt,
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
  const tags = prompt.tags ?? [];

  return (
    <article data-prompt-id={prompt.id} className="smooth-appear card-modern group flex flex-col gap-2">
      <div className="flex items-start gap-2">
        <h3 className="prompt-title prompt-title-selectable min-w-0 flex-1 truncate text-base font-semibold">{prompt.title}</h3>
        <div className="flex shrink-0 items-center opacity-70 transition-opacity group-hover:opacity-100">
          <button
            type="button"
            className={cn(iconButton, copied && "text-green-600")}
            title={copied ? "Copied!" : "Copy to clipboard"}
            onClick={() => onCopy(prompt.content, prompt.id)}
          >
            {copied ? <Check className="h-4 w-4" /> : <Copy className="h-4 w-4" />}
          </button>
          <button type="button" className={iconButton} title="Edit prompt" onClick={() => onEdit(prompt)}>
            <SquarePen className="h-4 w-4" />
          </button>
          <button
            type="button"
            className={iconButton}
            title={prompt.favorite ? "Remove from favorites" : "Add to favorites"}
            aria-pressed={prompt.favorite}
            onClick={toggleFavorite}
          >
            <Heart className={cn("h-4 w-4", prompt.favorite ? "scale-110 fill-red-500 text-red-500" : "text-gray-400")} />
          </button>
          <button type="button" className={iconButton} title="Delete prompt" onClick={() => onDelete(prompt.id)}>
            <Trash2 className="h-4 w-4" />
          </button>
        </div>
      </div>
      {(prompt.category || tags.length > 0) && (
        <div className="flex flex-wrap gap-1.5">
          {prompt.category && (
            <button
              type="button"
              className="tag-modern gap-1"
              title={`Filter by category: ${prompt.category}`}
              style={chipStyle(categoryColors[prompt.category])}
              onClick={() => onSelectCategory(prompt.category!)}
            >
              <Tag className="h-3 w-3" />
              {prompt.category}
            </button>
          )}
          {tags.map((tag) => (
            <button
              key={tag}
              type="button"
              className="tag-modern"
              title={`Filter by tag: ${tag}`}
              style={chipStyle(tagColors[tag])}
              onClick={() => onSelectTag(tag)}
            >
              #{tag}
            </button>
          ))}
        </div>
      )}
      <div className="gradient-border">
        <p className="prompt-content-selectable line-clamp-3 px-3 py-2 text-sm">{prompt.content.replace(/\s+/g, " ")}</p>
      </div>
      <div className="flex items-center justify-between text-xs text-muted-foreground">
        <div className="flex gap-3">
          <span>Used {prompt.usage_count} times</span>
          <span>{prompt.content.length} chars</span>
          <span title="Estimated token count">{estimateTokens(prompt.content)} tokens</span>
        </div>
        <span>{new Date(prompt.updated_at).toLocaleDateString()}</span>
      </div>
    </article>
  );
});
