import { Bold, Code, Heading1, Heading2, Italic, Link, List } from "lucide-react";

import { applyBulletList, applyHeading, insertCode, insertLink, wrapSelection, type Edit } from "../lib/markdown";

// The content field as the toolbar sees it: its text and selection, and how an edit is shown.
export interface FormattingTarget {
  // Null while there is no field.
  read(): { text: string; start: number; end: number } | null;
  // Shows `edit` (made from the text `before`), then focuses the field with the edit's selection.
  apply(edit: Edit, before: string): void;
}

export interface MarkdownToolbarProps {
  target: FormattingTarget;
}

type Operation = (text: string, start: number, end: number) => Edit;

const BUTTONS: [typeof Bold, string, Operation][] = [
  [Bold, "Bold (wrap with **)", (t, s, e) => wrapSelection(t, s, e, "**")],
  [Italic, "Italic (wrap with *)", (t, s, e) => wrapSelection(t, s, e, "*")],
  [Heading1, "Heading 1", (t, s, e) => applyHeading(t, s, e, 1)],
  [Heading2, "Heading 2", (t, s, e) => applyHeading(t, s, e, 2)],
  [Code, "Code", insertCode],
  [List, "Bullet list", applyBulletList],
  [Link, "Link", insertLink],
];

// Formatting buttons over the content field. The field keeps its selection while a button takes
// the click.
export function MarkdownToolbar({ target }: MarkdownToolbarProps) {
  const apply = (operation: Operation) => {
    const field = target.read();
    if (!field) return;
    target.apply(operation(field.text, field.start, field.end), field.text);
  };
  return (
    <div className="flex items-center gap-1">
      {BUTTONS.map(([Icon, tooltip, operation]) => (
        <button
          key={tooltip}
          type="button"
          title={tooltip}
          className="rounded p-1 text-muted-foreground hover:bg-muted hover:text-foreground"
          onClick={() => apply(operation)}
        >
          <Icon className="h-5 w-5" />
        </button>
      ))}
    </div>
  );
}
