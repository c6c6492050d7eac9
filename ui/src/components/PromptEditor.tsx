// The modal in which a prompt is written or changed. Its state belongs to App; it saves through
// the page store. A content too long to lay out in a text field at once is shown by its start
// and saved as it is, until the user asks to edit it: then it goes into an editor that lays out
// only what is in view, loaded with its script only then.
import { ChevronDown, History, Plus, SquarePen } from "lucide-react";
import { lazy, Suspense, useRef, useState, type MutableRefObject, type RefObject } from "react";

import { cn } from "../lib/cn";
import { textHead, WHOLE_TEXT_LIMIT } from "../lib/excerpt";
import { editedText, fieldText } from "../lib/text_edit";
import { MarkedText } from "./MarkedText";
import { TagInput } from "./TagInput";
import { MarkdownToolbar, type FormattingTarget } from "./MarkdownToolbar";
import { Button } from "./ui/Button";
import { DialogCloseButton, DialogHeader, DialogOverlay, DialogPanel } from "./ui/DialogFrame";

export interface EditorForm {
  title: string;
  content: string;
  category: string;
  tags: string[];
}

export type CategoryMode = "select" | "create";

export const EMPTY_FORM: EditorForm = { title: "", content: "", category: "", tags: [] };

export interface PromptEditorProps {
  isEditing: boolean;
  form: EditorForm;
  onFormChange: (change: Partial<EditorForm>) => void;
  categoryMode: CategoryMode;
  onCategoryModeChange: (mode: CategoryMode) => void;
  newCategoryName: string;
  onNewCategoryNameChange: (name: string) => void;
  categoryOptions: string[];
  tagSuggestions: string[];
  onPendingTagChange: (text: string) => void;
  isSaving: boolean;
  onSave: () => void;
  onClose: () => void;
  onOpenHistory: () => void;
  contentRef: RefObject<HTMLTextAreaElement>;
  // Reads the long-content editor's text while it is shown (the form's content is not kept up to
  // date from it key by key: that would copy megabytes at each one).
  contentReader: MutableRefObject<(() => string) | null>;
  // Changes when the form is filled anew (a restored version), so the long-content editor starts
  // again from the form's content.
  contentKey: number;
}

const LargeContentField = lazy(() => import("./LargeContentField"));

// What the editor shows of a content it does not put in the field.
const LARGE_CONTENT_HEAD = 3000;

const fieldClass =
  "h-9 w-full rounded-md border border-border bg-background px-3 text-sm outline-none focus:ring-1 focus:ring-ring";

export function PromptEditor(props: PromptEditorProps) {
  const { isEditing, form, onFormChange, categoryMode, isSaving } = props;
  const titleId = useRef(`title-${Math.random().toString(36).slice(2)}`).current;
  const tagsId = `${titleId}-tags`;
  const [editLargeContent, setEditLargeContent] = useState(false);
  const { contentRef } = props;
  const largeFormatting = useRef<FormattingTarget | null>(null);
  const formatting: FormattingTarget = editLargeContent
    ? {
        read: () => largeFormatting.current?.read() ?? null,
        apply: (edit, before) => largeFormatting.current?.apply(edit, before),
      }
    : {
        read: () => {
          const field = contentRef.current;
          return field && { text: field.value, start: field.selectionStart, end: field.selectionEnd };
        },
        // The new selection is set once the new text is shown.
        apply: (edit, before) => {
          const field = contentRef.current;
          onFormChange({ content: editedText(form.content, before, edit.text) });
          requestAnimationFrame(() => {
            field?.focus();
            field?.setSelectionRange(edit.start, edit.end);
          });
        },
      };
  const modeButton = (mode: CategoryMode, label: string) => (
    <button
      type="button"
      aria-pressed={categoryMode === mode}
      className={cn(
        "rounded px-2 py-0.5 text-xs",
        categoryMode === mode ? "bg-primary text-primary-foreground" : "bg-muted text-muted-foreground",
      )}
      onClick={() => props.onCategoryModeChange(mode)}
    >
      {label}
    </button>
  );

  return (
    <DialogOverlay label={isEditing ? "Edit Prompt" : "Create New Prompt"}>
      <DialogPanel className="max-h-[85vh] max-w-4xl">
        <DialogHeader
          icon={isEditing ? <SquarePen className="h-4 w-4" /> : <Plus className="h-4 w-4" />}
          title={isEditing ? "Edit Prompt" : "Create New Prompt"}
          subtitle={isEditing ? "Update your prompt" : "Build your perfect prompt"}
        >
          {isEditing && (
            <Button variant="ghost" size="sm" title="Version history" onClick={props.onOpenHistory}>
              <History className="mr-1 h-4 w-4" />
              History
            </Button>
          )}
          <DialogCloseButton onClose={props.onClose} />
        </DialogHeader>
        <div className="flex h-[calc(85vh-80px)] min-h-0">
          <div className="flex w-72 shrink-0 flex-col border-r border-border/50">
            <div className="flex-1 space-y-4 overflow-y-auto p-4">
              <div className="space-y-1">
                <label htmlFor={titleId} className="text-sm font-medium">
                  Title *
                </label>
                <input
                  id={titleId}
                  dir="auto"
                  required
                  value={form.title}
                  onChange={(e) => onFormChange({ title: e.target.value })}
                  placeholder="Enter prompt title"
                  className={fieldClass}
                />
              </div>
              <div className="space-y-1">
                <div className="flex items-center justify-between">
                  <span className="text-sm font-medium">Category</span>
                  <div className="flex gap-1">
                    {modeButton("select", "Select")}
                    {modeButton("create", "Create")}
                  </div>
                </div>
                {categoryMode === "select" ? (
                  <div className="relative">
                    <select
                      aria-label="Category"
                      value={form.category}
                      onChange={(e) => onFormChange({ category: e.target.value })}
                      className={cn(fieldClass, "appearance-none pr-8")}
                    >
                      <option value="">Select category</option>
                      {props.categoryOptions.map((c) => (
                        <option key={c} value={c} dir="auto">
                          {c}
                        </option>
                      ))}
                    </select>
                    <ChevronDown className="pointer-events-none absolute right-2 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
                  </div>
                ) : (
                  <input
                    aria-label="New category"
                    dir="auto"
                    value={props.newCategoryName}
                    onChange={(e) => props.onNewCategoryNameChange(e.target.value)}
                    placeholder="New category"
                    className={fieldClass}
                  />
                )}
              </div>
              <div className="space-y-1">
                <label htmlFor={tagsId} className="block text-sm font-medium">
                  Tags
                </label>
                <TagInput
                  inputId={tagsId}
                  tags={form.tags}
                  availableTags={props.tagSuggestions}
                  onChange={(tags) => onFormChange({ tags })}
                  onInputValueChange={props.onPendingTagChange}
                  placeholder="creative, marketing, writing..."
                  className="w-full"
                />
              </div>
            </div>
            <div className="flex gap-2 border-t border-border/50 p-4">
              <Button data-editor-save size="sm" className="flex-1" disabled={isSaving} onClick={props.onSave}>
                {isEditing ? <SquarePen className="mr-1 h-4 w-4" /> : <Plus className="mr-1 h-4 w-4" />}
                {isEditing ? "Update" : "Create"}
              </Button>
              <Button size="sm" variant="outline" onClick={props.onClose}>
                Cancel
              </Button>
            </div>
          </div>
          <div className="flex min-w-0 flex-1 flex-col gap-2 p-4">
            <span className="text-sm font-medium">Content *</span>
            {editLargeContent ? (
              <>
                <MarkdownToolbar target={formatting} />
                <Suspense fallback={<div className="min-h-0 flex-1 rounded-md border border-border" />}>
                  <LargeContentField
                    key={props.contentKey}
                    text={form.content}
                    reader={props.contentReader}
                    formatting={largeFormatting}
                  />
                </Suspense>
              </>
            ) : form.content.length <= WHOLE_TEXT_LIMIT ? (
              <>
                <MarkdownToolbar target={formatting} />
                {/* The field holds every line break as LF; the form keeps each as it was. */}
                <textarea
                  ref={props.contentRef}
                  aria-label="Content"
                  dir="auto"
                  required
                  value={fieldText(form.content)}
                  onChange={(e) => onFormChange({ content: editedText(form.content, fieldText(form.content), e.target.value) })}
                  placeholder="Enter your prompt content here..."
                  className="paragraph-direction min-h-0 flex-1 resize-none rounded-md border border-border bg-background p-3 font-mono text-sm outline-none focus:ring-1 focus:ring-ring"
                />
              </>
            ) : (
              <div data-large-content className="flex min-h-0 flex-1 flex-col gap-2 rounded-md border border-border p-3">
                <p className="text-sm">
                  This content is {form.content.length} characters long. Its start is shown here, and it is kept as it is
                  when you save.
                </p>
                <pre
                  dir="auto"
                  className="paragraph-direction min-h-0 flex-1 overflow-hidden whitespace-pre-wrap break-words font-mono text-xs text-muted-foreground"
                >
                  <MarkedText text={textHead(form.content, LARGE_CONTENT_HEAD)} />…
                </pre>
                <Button size="sm" variant="outline" className="self-start" onClick={() => setEditLargeContent(true)}>
                  Edit the content
                </Button>
              </div>
            )}
          </div>
        </div>
      </DialogPanel>
    </DialogOverlay>
  );
}
