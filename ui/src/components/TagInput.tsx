// The tag field: chips of the chosen tags, a text input, and up to five suggestions.
// Enter, "," and Tab commit the typed text; Tab in an empty field moves the focus on as usual.
// Of many tags only the last ones (where tags are added and Backspace removes) show as chips,
// after a button that shows the others.
import { X } from "lucide-react";
import { useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from "react";

import { contrastTextColor, resolveColor } from "../lib/colors";
import { cn } from "../lib/cn";
import { useStore } from "../lib/store";

export interface TagInputProps {
  tags: string[];
  availableTags: string[];
  onChange: (tags: string[]) => void;
  placeholder?: string;
  className?: string;
  // Told the text typed but not yet committed, so a save can include it.
  onInputValueChange?: (text: string) => void;
  // The text input's id, for the label that names it.
  inputId?: string;
}

const MAX_SUGGESTIONS = 5;
const CHIP_LIMIT = 50;
const BLUR_DELAY_MS = 150;

// The tags after adding `texts`: trimmed, blanks and repeats skipped (exact comparison).
export function withAddedTags(tags: string[], texts: string[]): string[] {
  const next = [...tags];
  for (const text of texts.map((t) => t.trim())) if (text && !next.includes(text)) next.push(text);
  return next;
}

export function TagInput({
  tags,
  availableTags,
  onChange,
  placeholder = "Введите теги...",
  className = "",
  onInputValueChange,
  inputId,
}: TagInputProps) {
  const tagColors = useStore((s) => s.tagColors);
  const [inputValue, setInput] = useState("");
  const [suggestions, setSuggestions] = useState<string[]>([]);
  const [showSuggestions, setShowSuggestions] = useState(false);
  const [highlightedIndex, setHighlightedIndex] = useState(-1);
  const [showAllChips, setShowAllChips] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const blurTimer = useRef<ReturnType<typeof setTimeout>>();
  // The blur timer and the key handlers see the latest values through these.
  const latest = useRef({ tags, inputValue, onChange });
  latest.current = { tags, inputValue, onChange };

  const setInputValue = (text: string) => {
    setInput(text);
    latest.current.inputValue = text;
    onInputValueChange?.(text);
  };

  useEffect(() => {
    if (!inputValue.trim()) {
      setSuggestions([]);
      setShowSuggestions(false);
      return;
    }
    const needle = inputValue.toLowerCase();
    const chosen = new Set(tags);
    const found = availableTags
      .filter((tag) => tag.toLowerCase().includes(needle) && !chosen.has(tag))
      .slice(0, MAX_SUGGESTIONS);
    setSuggestions(found);
    setShowSuggestions(found.length > 0);
    setHighlightedIndex(-1);
  }, [inputValue, availableTags, tags]);

  useEffect(() => () => clearTimeout(blurTimer.current), []);

  // The list takes its place below the field (a scrolling column would clip one laid over it), and
  // the column scrolls to show it.
  useEffect(() => {
    if (showSuggestions) listRef.current?.scrollIntoView?.({ block: "nearest" });
  }, [showSuggestions, suggestions]);

  const addTags = (texts: string[]) => {
    const current = latest.current.tags;
    const next = withAddedTags(current, texts);
    if (next.length > current.length) latest.current.onChange(next);
    setInputValue("");
    setShowSuggestions(false);
    setHighlightedIndex(-1);
  };

  const hiddenChips = showAllChips ? 0 : Math.max(0, tags.length - CHIP_LIMIT);

  const removeTag = (tag: string) => onChange(tags.filter((t) => t !== tag));

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    const key = event.key;
    if (key === "Enter") {
      event.preventDefault();
      if (highlightedIndex >= 0 && highlightedIndex < suggestions.length) addTags([suggestions[highlightedIndex]]);
      else if (inputValue.trim()) addTags([inputValue]);
    } else if (key === "ArrowDown") {
      event.preventDefault();
      setHighlightedIndex((i) => Math.min(i + 1, suggestions.length - 1));
    } else if (key === "ArrowUp") {
      event.preventDefault();
      setHighlightedIndex((i) => Math.max(i - 1, -1));
    } else if (key === "Escape") {
      setShowSuggestions(false);
      setHighlightedIndex(-1);
    } else if (key === "Backspace" && inputValue === "" && tags.length > 0) {
      removeTag(tags[tags.length - 1]);
    } else if (key === ",") {
      event.preventDefault();
      if (inputValue.trim()) addTags([inputValue]);
    } else if (key === "Tab" && inputValue.trim()) {
      // With nothing typed, Tab is left alone so keyboard users can leave the field.
      event.preventDefault();
      addTags([inputValue]);
    }
  };

  const onInput = (event: ChangeEvent<HTMLInputElement>) => {
    const text = event.target.value;
    if (!text.includes(",")) {
      setInputValue(text);
      return;
    }
    const pieces = text.split(",");
    const last = pieces.pop() ?? "";
    addTags(pieces);
    setInputValue(last);
  };

  const onBlur = () => {
    const typed = latest.current.inputValue;
    blurTimer.current = setTimeout(() => {
      if (listRef.current?.contains(document.activeElement)) return;
      if (typed.trim()) addTags([typed]);
      else {
        setShowSuggestions(false);
        setHighlightedIndex(-1);
      }
    }, BLUR_DELAY_MS);
  };

  const onFocus = () => {
    if (inputValue.trim() && suggestions.length > 0) setShowSuggestions(true);
  };

  return (
    <div className={cn("relative", className)}>
      <div className="flex min-h-[36px] w-full flex-wrap items-center gap-1 rounded-md border border-border bg-card/30 px-2 py-1 text-sm focus-within:ring-1 focus-within:ring-ring">
        {hiddenChips > 0 && (
          <button
            type="button"
            className="rounded-full border px-2 py-0.5 text-xs text-muted-foreground hover:text-foreground"
            onClick={() => setShowAllChips(true)}
          >
            {`Show ${hiddenChips} more`}
          </button>
        )}
        {(hiddenChips > 0 ? tags.slice(hiddenChips) : tags).map((tag) => {
          const colour = resolveColor(tagColors[tag]);
          return (
            <span
              key={tag}
              data-tag-chip={tag}
              className="inline-flex items-center gap-1 rounded-full border bg-secondary px-2 py-0.5 text-xs"
              style={colour ? { backgroundColor: colour, borderColor: colour, color: contrastTextColor(colour) } : undefined}
            >
              <span dir="auto">{tag}</span>
              <button type="button" title="Удалить тег" className="opacity-70 hover:opacity-100" onClick={() => removeTag(tag)}>
                <X className="h-3 w-3" />
              </button>
            </span>
          );
        })}
        <input
          ref={inputRef}
          id={inputId}
          dir="auto"
          value={inputValue}
          onChange={onInput}
          onKeyDown={onKeyDown}
          onBlur={onBlur}
          onFocus={onFocus}
          placeholder={tags.length === 0 ? placeholder : ""}
          className="min-w-[120px] flex-1 border-0 bg-transparent py-1 outline-none"
        />
      </div>
      {showSuggestions && suggestions.length > 0 && (
        <div
          ref={listRef}
          role="listbox"
          className="mt-1 max-h-40 overflow-y-auto rounded-md border bg-card/95 shadow-lg backdrop-blur"
        >
          {suggestions.map((tag, index) => {
            const colour = resolveColor(tagColors[tag]);
            return (
              <button
                key={tag}
                type="button"
                role="option"
                aria-selected={index === highlightedIndex}
                className={cn(
                  "flex w-full items-center gap-2 px-3 py-1.5 text-left text-sm hover:bg-accent/50",
                  index === highlightedIndex && "bg-accent/50",
                )}
                onMouseDown={(event) => {
                  event.preventDefault();
                  addTags([tag]);
                  inputRef.current?.focus();
                }}
              >
                <span className="h-2 w-2 rounded-full" style={colour ? { backgroundColor: colour } : undefined} />
                <span className="text-muted-foreground">#</span>
                <span dir="auto">{tag}</span>
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
