// The content field for a text too long for a text area: an editor that lays out only the lines in
// view, so a text of megabytes opens and takes keys as fast as a short one. It holds the text
// while it is edited; `reader` gives it to the save and `formatting` to the toolbar. Line breaks
// are taken as they are ("\r" stays a character of its line), so the text it gives back is the one
// it was given, unit for unit, with only the user's edits. Each line takes its direction from its
// own first letter, as a paragraph of the page does.
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { EditorSelection, EditorState, RangeSetBuilder } from "@codemirror/state";
import {
  Decoration,
  EditorView,
  highlightSpecialChars,
  keymap,
  placeholder,
  ViewPlugin,
  type DecorationSet,
  type ViewUpdate,
} from "@codemirror/view";
import { useEffect, useRef, type MutableRefObject } from "react";

import { MARK_GLYPH, MARKED_CHARACTERS, markName } from "../lib/text_marks";
import { sharedEnds } from "../lib/text_edit";
import type { FormattingTarget } from "./MarkdownToolbar";

export interface LargeContentFieldProps {
  text: string;
  // Set to what reads the field's text while it is shown, null once it is gone.
  reader: MutableRefObject<(() => string) | null>;
  // Set to the toolbar's access to the field while it is shown.
  formatting: MutableRefObject<FormattingTarget | null>;
}

// The caret in the theme's text colour (the editor's own is black, lost on a dark field). "&.cm-editor"
// outranks the editor's base rule for it.
const theme = EditorView.theme({
  "&": { height: "100%" },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": { fontFamily: "inherit", lineHeight: "1.25rem" },
  "&.cm-editor .cm-content": { padding: "0", caretColor: "hsl(var(--foreground))" },
  ".cm-cursor, .cm-dropCursor": { borderLeftColor: "hsl(var(--foreground))" },
  ".cm-line": { padding: "0" },
});

// One mark for each such character, named in its title: the control pictures CodeMirror would
// show are missing from common monospace fonts.
function mark(code: number): HTMLElement {
  const span = document.createElement("span");
  span.textContent = MARK_GLYPH;
  span.title = markName(code);
  span.setAttribute("aria-label", markName(code));
  span.className = "cm-specialChar";
  return span;
}

// Every line in view is its own paragraph for the text's direction; the editor reads each line's
// direction from it, so the caret moves through right-to-left lines as they are drawn.
const ownDirection = Decoration.line({ attributes: { dir: "auto" } });
const linesInTheirDirection = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = this.lines(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.viewportChanged) this.decorations = this.lines(update.view);
    }
    lines(view: EditorView): DecorationSet {
      const lines = new RangeSetBuilder<Decoration>();
      const { doc } = view.state;
      for (let at = view.viewport.from; at <= view.viewport.to; ) {
        const line = doc.lineAt(at);
        lines.add(line.from, line.from, ownDirection);
        at = line.to + 1;
      }
      return lines.finish();
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

export default function LargeContentField({ text, reader, formatting }: LargeContentFieldProps) {
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const view = new EditorView({
      parent: host.current!,
      state: EditorState.create({
        doc: text,
        extensions: [
          EditorState.lineSeparator.of("\n"),
          history(),
          keymap.of([...defaultKeymap, ...historyKeymap]),
          EditorView.lineWrapping,
          // A lone CR or U+2028 breaks no line here: each shows as a mark, not as nothing (a CR
          // before a line break is left unmarked, as are tabs).
          highlightSpecialChars({ specialChars: MARKED_CHARACTERS, render: mark }),
          EditorView.perLineTextDirection.of(true),
          linesInTheirDirection,
          EditorView.contentAttributes.of({ "aria-label": "Content", "aria-required": "true" }),
          placeholder("Enter your prompt content here..."),
          theme,
        ],
      }),
    });
    reader.current = () => view.state.doc.toString();
    formatting.current = {
      read: () => {
        const { from, to } = view.state.selection.main;
        return { text: view.state.doc.toString(), start: from, end: to };
      },
      // Only the part that the operation changed is replaced, so the rest of the text is not laid
      // out again and one undo takes the change back.
      apply: (edit, before) => {
        const [head, tail] = sharedEnds(before, edit.text);
        view.dispatch({
          changes: { from: head, to: before.length - tail, insert: edit.text.slice(head, edit.text.length - tail) },
          selection: EditorSelection.single(edit.start, edit.end),
          scrollIntoView: true,
        });
        view.focus();
      },
    };
    view.focus();
    return () => {
      reader.current = null;
      formatting.current = null;
      view.destroy();
    };
    // The field is made once per text given: a restored version arrives as a new field (its key).
  }, [text, reader, formatting]);
  return (
    <div
      ref={host}
      data-large-content-field
      className="min-h-0 flex-1 overflow-hidden rounded-md border border-border bg-background p-3 font-mono text-sm focus-within:ring-1 focus-within:ring-ring"
    />
  );
}
