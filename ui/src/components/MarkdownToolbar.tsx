import { Bold, Code, Heading1, Heading2, Italic, Link, List } from "lucide-react";
import type { RefObject } from "react";

import { applyBulletList, applyHeading, insertCode, insertLink, wrapSelection, type Edit } from "../lib/markdown";

export interface MarkdownToolbarProps {
  contentRef: RefObject<HTMLTextAreaElement>;
  onContentChange: (text: string) => void;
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
// the click; the new selection is set once the new text is shown.
export function MarkdownToolbar({ contentRef, onContentChange }: MarkdownToolbarProps) {
  const apply = (operation: Operation) => {
    const field = contentRef.current;
    if (!field) return;
    const edit = operation(field.value, field.selectionStart, field.selectionEnd);
    onContentChange(edit.text);
    requestAnimationFrame(() => {
      field.focus();
      field.setSelectionRange(edit.start, edit.end);
    });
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
