// The content field for a text too long for a text area: an editor that lays out only the lines in
// view, so a text of megabytes opens and takes keys as fast as a short one. It holds the text
// while it is edited; `reader` gives it to the save and `formatting` to the toolbar. Line breaks
// are taken as they are ("\r" stays a character of its line), so the text it gives back is the one
// it was given, unit for unit, with only the user's edits.
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { EditorSelection, EditorState } from "@codemirror/state";
import { EditorView, highlightSpecialChars, keymap, placeholder } from "@codemirror/view";
import { useEffect, useRef, type MutableRefObject } from "react";

import type { FormattingTarget } from "./MarkdownToolbar";

export interface LargeContentFieldProps {
  text: string;
  // Set to what reads the field's text while it is shown, null once it is gone.
  reader: MutableRefObject<(() => string) | null>;
  // Set to the toolbar's access to the field while it is shown.
  formatting: MutableRefObject<FormattingTarget | null>;
}

const theme = EditorView.theme({
  "&": { height: "100%" },
  "&.cm-focused": { outline: "none" },
  ".cm-scroller": { fontFamily: "inherit", lineHeight: "1.25rem" },
  ".cm-content": { padding: "0" },
  ".cm-line": { padding: "0" },
});

// Control characters, the Unicode line and paragraph separators, a byte-order mark, and a CR that
// does not end its line.
const SHOWN_AS_MARKS = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f\u2028\u2029\ufeff]|\r(?!$)/gu;

// One mark for each such character, named in its title: the control pictures CodeMirror would
// show are missing from common monospace fonts.
function mark(code: number, description: string | null): HTMLElement {
  const name = description ?? `U+${code.toString(16).toUpperCase().padStart(4, "0")}`;
  const span = document.createElement("span");
  span.textContent = "\u2022";
  span.title = name;
  span.setAttribute("aria-label", name);
  span.className = "cm-specialChar";
  return span;
}

// The lengths of the start and the end that `before` and `after` share, not overlapping.
function sharedEnds(before: string, after: string): [number, number] {
  const most = Math.min(before.length, after.length);
  let head = 0;
  while (head < most && before.charCodeAt(head) === after.charCodeAt(head)) head++;
  let tail = 0;
  while (tail < most - head && before.charCodeAt(before.length - 1 - tail) === after.charCodeAt(after.length - 1 - tail)) tail++;
  return [head, tail];
}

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
          highlightSpecialChars({ specialChars: SHOWN_AS_MARKS, render: mark }),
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
