// One row of the palette: title, shortened content and the first tag chips with how many more
// there are. Memoised, so moving the selection re-renders only the two rows whose `isSelected`
// changes.
import { memo } from "react";

import { contrastTextColor, resolveColor } from "../lib/colors";
import { moreTagsLabel, moreTagsTitle, shownTags } from "../lib/excerpt";
import { useStore } from "../lib/store";
import type { Prompt } from "../lib/types";
import { shortContent } from "./palette_list";

export interface PaletteItemProps {
  prompt: Prompt;
  index: number;
  isSelected: boolean;
  onClick: (prompt: Prompt, index: number) => void;
}

// A tag whose stored colour resolves to none keeps the style sheet's chip look.
function tagStyle(stored: string | undefined): React.CSSProperties | undefined {
  const colour = resolveColor(stored);
  if (!colour) return undefined;
  return { backgroundColor: colour, borderColor: colour, color: contrastTextColor(colour) };
}

function PaletteItemRow({ prompt, index, isSelected, onClick }: PaletteItemProps) {
  const tagColors = useStore((s) => s.tagColors);
  const tags = shownTags(prompt.tags);
  return (
    <div
      className={isSelected ? "prompt-item selected" : "prompt-item"}
      data-index={index}
      onClick={() => onClick(prompt, index)}
    >
      <div dir="auto" className="prompt-title prompt-title-selectable">
        {prompt.title}
      </div>
      <div dir="auto" className="prompt-content prompt-content-selectable">
        {shortContent(prompt.content)}
      </div>
      {tags.shown.length > 0 && (
        <div className="prompt-tags">
          {tags.shown.map((tag, i) => (
            <span key={`${i}:${tag}`} dir="auto" className="tag" style={tagStyle(tagColors[tag])}>
              {tag}
            </span>
          ))}
          {tags.more > 0 && (
            <span className="tag" title={moreTagsTitle(tags.more)}>
              {moreTagsLabel(tags.more)}
            </span>
          )}
        </div>
      )}
    </div>
  );
}

export const PaletteItem = memo(PaletteItemRow);
