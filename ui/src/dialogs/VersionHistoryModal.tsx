// The versions of the prompt open in the editor: a list, a preview as text or as a line
// comparison with the saved prompt, restore after confirmation and delete at once. A preview
// draws at most a bounded start of a long text, and a comparison is given up where it would cost
// more than it could show. Loaded on demand the first time it is opened.
import { Clock, GitCompare, History, RotateCcw, Trash2 } from "lucide-react";
import { useEffect, useMemo, useState } from "react";

import { Button } from "../components/ui/Button";
import { ConfirmDialog } from "../components/ui/ConfirmDialog";
import { DialogCloseButton, DialogHeader, DialogOverlay, DialogPanel } from "../components/ui/DialogFrame";
import { ApiClient } from "../lib/api_client";
import { cn } from "../lib/cn";
import { moreTagsLabel, moreTagsTitle, shownTags, textHead, WHOLE_TEXT_LIMIT } from "../lib/excerpt";
import { compareLines } from "../lib/version_compare";
import { formatRelativeTime } from "../lib/relative_time";
import { useStore } from "../lib/store";
import type { Prompt, PromptVersion } from "../lib/types";

export interface VersionHistoryModalProps {
  prompt: Prompt;
  onClose: () => void;
  onRestored: (prompt: Prompt) => void;
}

// Each part's text without its one closing line break; the block itself starts the new line.
const partText = (value: string) => (value.endsWith("\n") ? value.slice(0, -1) : value);

export default function VersionHistoryModal({ prompt, onClose, onRestored }: VersionHistoryModalProps) {
  const [versions, setVersions] = useState<PromptVersion[]>([]);
  const [isLoading, setIsLoading] = useState(true);
  const [loadFailed, setLoadFailed] = useState(false);
  const [selectedId, setSelectedId] = useState<number | null>(null);
  const [compare, setCompare] = useState(false);
  const [toRestore, setToRestore] = useState<PromptVersion | null>(null);

  useEffect(() => {
    let live = true;
    setIsLoading(true);
    setLoadFailed(false);
    ApiClient.listPromptVersions(prompt.id)
      .then((list) => {
        if (!live) return;
        setVersions(list ?? []);
        setSelectedId(list?.[0]?.id ?? null);
      })
      .catch(() => {
        if (!live) return;
        setVersions([]);
        setSelectedId(null);
        setLoadFailed(true);
      })
      .finally(() => live && setIsLoading(false));
    return () => {
      live = false;
    };
  }, [prompt.id]);

  const selected = versions.find((v) => v.id === selectedId) ?? null;
  const parts = useMemo(
    () => (selected && compare ? compareLines(selected.content, prompt.content) : undefined),
    [selected, compare, prompt.content],
  );
  const tags = shownTags(selected?.tags ?? []);

  const removeVersion = async (version: PromptVersion) => {
    try {
      await ApiClient.deletePromptVersion(version.id);
    } catch {
      return;
    }
    const rest = versions.filter((v) => v.id !== version.id);
    setVersions(rest);
    if (selectedId === version.id) setSelectedId(rest[0]?.id ?? null);
  };

  const restore = async () => {
    const version = toRestore;
    if (!version) return;
    try {
      const restored = await useStore.getState().restorePromptVersion(prompt.id, version.id);
      onRestored(restored);
      onClose();
    } catch {
      // The store has posted its message; the dialog stays as it was.
    }
  };

  return (
    <DialogOverlay label="Version History">
      <DialogPanel className="max-h-[85vh] max-w-4xl">
        <DialogHeader icon={<History className="h-4 w-4 text-white" />} title="Version History" subtitle={prompt.title}>
          <DialogCloseButton onClose={onClose} />
        </DialogHeader>
        <div className="flex h-[calc(85vh-80px)] min-h-0">
          <div className="w-64 shrink-0 overflow-y-auto border-r border-border/50 p-2">
            {isLoading ? (
              <p className="p-3 text-sm text-muted-foreground">Loading…</p>
            ) : loadFailed ? (
              <div role="alert" className="p-3 text-sm text-destructive">
                <p>Could not load the version history.</p>
                <p className="mt-1 text-xs text-muted-foreground">Close and open it again to retry.</p>
              </div>
            ) : versions.length === 0 ? (
              <div className="p-3 text-sm text-muted-foreground">
                <p>No versions yet.</p>
                <p className="mt-1 text-xs">A version is saved automatically every time you change the title or content.</p>
              </div>
            ) : (
              versions.map((version) => (
                <button
                  key={version.id}
                  type="button"
                  data-version={version.version_number}
                  onClick={() => setSelectedId(version.id)}
                  className={cn(
                    "group mb-1 block w-full rounded-md px-3 py-2 text-left",
                    version.id === selectedId ? "bg-primary/10" : "hover:bg-muted/50",
                  )}
                >
                  <div className="flex items-center justify-between text-sm font-medium">
                    <span>v{version.version_number}</span>
                    <span
                      role="button"
                      tabIndex={0}
                      title="Delete this version"
                      className="rounded p-1 text-muted-foreground opacity-0 hover:text-red-600 focus:opacity-100 group-hover:opacity-100"
                      onClick={(e) => {
                        e.stopPropagation();
                        void removeVersion(version);
                      }}
                      onKeyDown={(e) => {
                        if (e.key !== "Enter" && e.key !== " ") return;
                        e.preventDefault();
                        e.stopPropagation();
                        void removeVersion(version);
                      }}
                    >
                      <Trash2 className="h-3.5 w-3.5" />
                    </span>
                  </div>
                  <div className="flex items-center gap-1 text-xs text-muted-foreground">
                    <Clock className="h-3 w-3" />
                    {formatRelativeTime(version.created_at)}
                  </div>
                  <div dir="auto" className="truncate text-xs">
                    {version.title}
                  </div>
                </button>
              ))
            )}
          </div>
          <div className="flex min-w-0 flex-1 flex-col">
            {selected ? (
              <>
                <div className="flex items-start gap-3 border-b border-border/50 px-4 py-3">
                  <div className="min-w-0 flex-1">
                    <h3 dir="auto" className="truncate font-semibold">
                      {selected.title}
                    </h3>
                    <div className="mt-1 flex flex-wrap gap-1">
                      {selected.category && (
                        <span dir="auto" className="rounded-full bg-primary/10 px-2 py-0.5 text-xs text-primary">
                          {selected.category}
                        </span>
                      )}
                      {tags.shown.map((tag) => (
                        <span key={tag} dir="auto" className="rounded-full bg-muted px-2 py-0.5 text-xs text-muted-foreground">
                          {tag}
                        </span>
                      ))}
                      {tags.more > 0 && (
                        <span title={moreTagsTitle(tags.more)} className="rounded-full px-2 py-0.5 text-xs text-muted-foreground">
                          {moreTagsLabel(tags.more)}
                        </span>
                      )}
                    </div>
                  </div>
                  <Button
                    size="sm"
                    variant={compare ? "default" : "outline"}
                    title="Compare with the current version"
                    aria-pressed={compare}
                    onClick={() => setCompare((c) => !c)}
                  >
                    <GitCompare className="mr-1 h-4 w-4" />
                    Changes
                  </Button>
                  <Button size="sm" variant="outline" onClick={() => setToRestore(selected)}>
                    <RotateCcw className="mr-1 h-4 w-4" />
                    Restore
                  </Button>
                </div>
                <div className="min-h-0 flex-1 overflow-y-auto p-4">
                  {parts === null ? (
                    <p data-compare-refused className="text-sm text-muted-foreground">
                      These versions are too long, or differ in too many lines, to compare here.
                    </p>
                  ) : (
                    <div
                      data-version-preview
                      dir="auto"
                      className="paragraph-direction whitespace-pre-wrap break-words font-mono text-sm"
                    >
                      {parts
                        ? parts.map((part, i) => (
                            <div
                              key={i}
                              dir="auto"
                              data-diff={part.added ? "added" : part.removed ? "removed" : "same"}
                              className={cn(
                                part.added && "bg-[#22C55E]/15 text-[#15803D] dark:text-[#4ADE80]",
                                part.removed &&
                                  "bg-[#EF4444]/15 text-[#B91C1C] line-through decoration-[#F87171]/50 dark:text-[#F87171]",
                              )}
                            >
                              {partText(part.value)}
                            </div>
                          ))
                        : textHead(selected.content, WHOLE_TEXT_LIMIT)}
                    </div>
                  )}
                  {!compare && selected.content.length > WHOLE_TEXT_LIMIT && (
                    <p data-preview-cut className="mt-2 text-xs text-muted-foreground">
                      {`The first ${WHOLE_TEXT_LIMIT} of ${selected.content.length} characters.`}
                    </p>
                  )}
                </div>
                {parts && (
                  <p className="border-t border-border/50 px-4 py-2 text-xs text-muted-foreground">
                    <span className="text-[#15803D] dark:text-[#4ADE80]">Green</span> — added in the current version,{" "}
                    <span className="text-[#B91C1C] dark:text-[#F87171]">red</span> — present in v{selected.version_number} but
                    removed since.
                  </p>
                )}
              </>
            ) : (
              !isLoading && (
                <div className="flex flex-1 items-center justify-center text-sm text-muted-foreground">
                  Select a version to preview it
                </div>
              )
            )}
          </div>
        </div>
      </DialogPanel>
      <ConfirmDialog
        isOpen={toRestore !== null}
        onConfirm={restore}
        onClose={() => setToRestore(null)}
        title="Restore version"
        message={toRestore ? `Replace the current prompt with v${toRestore.version_number}? The current state will be kept in history.` : ""}
        confirmText="Restore"
        variant="warning"
      />
    </DialogOverlay>
  );
}
