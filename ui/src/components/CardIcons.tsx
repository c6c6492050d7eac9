// The prompt cards' icons, drawn once in a sprite beside the list and shown on each card by
// reference: a card then builds two elements per icon instead of the icon's whole drawing, which
// matters when a keystroke replaces most of the 50 cards shown.
import { Check, Copy, Heart, SquarePen, Tag, Trash2 } from "lucide-react";
import type { ReactElement } from "react";

const ICONS = {
  copy: <Copy />,
  copied: <Check />,
  edit: <SquarePen />,
  delete: <Trash2 />,
  category: <Tag />,
  favorite: <Heart fill="currentColor" />,
  "not-favorite": <Heart />,
} satisfies Record<string, ReactElement>;

export type CardIconName = keyof typeof ICONS;

const symbolId = (name: CardIconName) => `card-icon-${name}`;

// Rendered once, before the cards that refer to it.
export function CardIconSprite() {
  return (
    <svg aria-hidden="true" width="0" height="0" className="absolute">
      {Object.entries(ICONS).map(([name, icon]) => (
        <symbol key={name} id={symbolId(name as CardIconName)} viewBox="0 0 24 24">
          {icon}
        </symbol>
      ))}
    </svg>
  );
}

// An icon of the sprite, sized and coloured by `className` (its strokes and fills take the text colour).
export function cardIcon(name: CardIconName, className: string) {
  return (
    <svg aria-hidden="true" className={className}>
      <use href={`#${symbolId(name)}`} />
    </svg>
  );
}
