// One design for the tag and the category manager: list the registry's names with their usage,
// create, rename, delete after confirmation, and give a name a chip colour.
import { Check, Palette, Plus, Search, SquarePen, Trash2, X } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";

import { Button } from "../components/ui/Button";
import { ConfirmDialog } from "../components/ui/ConfirmDialog";
import { DialogCloseButton, DialogHeader, DialogOverlay, DialogPanel } from "../components/ui/DialogFrame";
import { hasBridge } from "../lib/api_client";
import { COLOR_PALETTE, resolveColor } from "../lib/colors";
import { cn } from "../lib/cn";
import { useStore, type ColorMap, type StoreState } from "../lib/store";
import { failureMessage, type Prompt } from "../lib/types";
import type { AppCommand, CommandArgs } from "../shell/contract";
import { invoke } from "../shell/core";

export interface RegistryTexts {
  icon: ReactNode;
  title: string;
  subtitle: string;
  createHeading: string;
  createPlaceholder: string;
  searchPlaceholder: string;
  listHeading: string; // "Existing tags"
  none: string; // "No tags found"
  createFirst: string;
  reset: string;
  noColor: string;
  emptyName: string;
  duplicate: string;
  created: string;
  updated: string;
  deleted: string;
  failedCreate: string;
  failedRename: string;
  failedDelete: string;
  confirmTitle: string;
  noun: string; // "tag"
}

export interface Registry {
  texts: RegistryTexts;
  commands: {
    create: "create_category" | "create_tag";
    rename: "update_category" | "update_tag";
    remove: "delete_category" | "delete_tag";
  };
  names: (s: StoreState) => string[];
  colors: (s: StoreState) => ColorMap;
  uses: (prompt: Prompt, name: string) => boolean;
  reloadNames: (s: StoreState) => Promise<void>;
  setColor: (s: StoreState, name: string, id: string) => void;
  removeColor: (s: StoreState, name: string) => void;
  moveColor: (s: StoreState, oldName: string, newName: string) => void;
  gridList: boolean;
}

// Runs the native command only inside the shell; the preview carries on as after a success.
async function run<C extends AppCommand>(command: C, args: CommandArgs<C>): Promise<void> {
  if (hasBridge()) await invoke<unknown, C>(command, args);
}

const rowButton = "rounded-md p-1.5 transition-colors";

export function RegistryManager({ isOpen, onClose, registry }: { isOpen: boolean; onClose: () => void; registry: Registry }) {
  const { texts } = registry;
  const names = useStore(registry.names);
  const colors = useStore(registry.colors);
  const prompts = useStore((s) => s.prompts);
  const store = useStore.getState;
  const [newName, setNewName] = useState("");
  const [renaming, setRenaming] = useState<string | null>(null);
  const [renameText, setRenameText] = useState("");
  const [pendingDelete, setPendingDelete] = useState<{ name: string; count: number } | null>(null);
  const [search, setSearch] = useState("");
  const [picker, setPicker] = useState<string | null>(null);
  const pickerRef = useRef<HTMLDivElement>(null);
  const pickerButton = useRef<HTMLButtonElement | null>(null);

  useEffect(() => {
    if (isOpen) void registry.reloadNames(store());
  }, [isOpen, registry, store]);

  // A press outside the open picker and its button closes it.
  useEffect(() => {
    if (!picker) return;
    const onDown = (event: Event) => {
      const target = event.target as Node;
      if (pickerRef.current?.contains(target) || pickerButton.current?.contains(target)) return;
      setPicker(null);
    };
    document.addEventListener("mousedown", onDown);
    document.addEventListener("touchstart", onDown);
    return () => {
      document.removeEventListener("mousedown", onDown);
      document.removeEventListener("touchstart", onDown);
    };
  }, [picker]);

  const usage = (name: string) => prompts.filter((p) => registry.uses(p, name)).length;
  const shown = useMemo(() => {
    const needle = search.toLowerCase();
    const count = (name: string) => prompts.filter((p) => registry.uses(p, name)).length;
    return names
      .filter((n) => n.toLowerCase().includes(needle))
      .map((name) => ({ name, count: count(name) }))
      .sort((a, b) => b.count - a.count || a.name.localeCompare(b.name));
  }, [names, prompts, search, registry]);

  if (!isOpen) return null;

  const toast = (type: "success" | "error", title: string) => store().addToast({ type, title });
  const describe = (failure: unknown) => failureMessage(failure, String(failure));
  const reloadAll = () => Promise.allSettled([registry.reloadNames(store()), store().loadPrompts()]);

  const create = async () => {
    const name = newName.trim();
    if (!name) return toast("error", texts.emptyName);
    if (names.includes(name)) return toast("error", texts.duplicate);
    try {
      await run(registry.commands.create, { name });
    } catch (failure) {
      return toast("error", texts.failedCreate + describe(failure));
    }
    setNewName("");
    await registry.reloadNames(store());
    toast("success", texts.created);
  };

  const leaveRename = () => {
    setRenaming(null);
    setRenameText("");
  };

  const rename = async (oldName: string) => {
    const name = renameText.trim();
    if (!name) return toast("error", texts.emptyName);
    if (name === oldName) return leaveRename();
    if (names.includes(name)) return toast("error", texts.duplicate);
    try {
      await run(registry.commands.rename, { oldName, newName: name });
    } catch (failure) {
      return toast("error", texts.failedRename + describe(failure));
    }
    leaveRename();
    registry.moveColor(store(), oldName, name);
    await reloadAll();
    toast("success", texts.updated);
  };

  // A failed delete clears the pending deletion too, so the next one starts afresh.
  const confirmDelete = async () => {
    const pending = pendingDelete;
    if (!pending) return;
    setPendingDelete(null);
    try {
      await run(registry.commands.remove, { name: pending.name });
    } catch (failure) {
      return toast("error", texts.failedDelete + describe(failure));
    }
    registry.removeColor(store(), pending.name);
    await reloadAll();
    toast("success", texts.deleted);
  };

  return (
    <DialogOverlay label={texts.title}>
      <DialogPanel className="h-[85vh] max-w-2xl">
        <DialogHeader icon={texts.icon} title={texts.title} subtitle={texts.subtitle}>
          <DialogCloseButton onClose={onClose} />
        </DialogHeader>
        <div className="space-y-2 border-b border-border/30 px-5 py-3">
          <h3 className="flex items-center gap-2 text-sm font-medium">
            <Plus className="h-4 w-4" />
            {texts.createHeading}
          </h3>
          <div className="flex gap-2">
            <input
              dir="auto"
              value={newName}
              onChange={(e) => setNewName(e.target.value)}
              onKeyDown={(e) => e.key === "Enter" && void create()}
              placeholder={texts.createPlaceholder}
              className="h-9 flex-1 rounded-md border border-border bg-background px-3 text-sm outline-none focus:ring-1 focus:ring-ring"
            />
            <Button disabled={!newName.trim()} onClick={create}>
              <Plus className="mr-1 h-4 w-4" />
              Create
            </Button>
          </div>
        </div>
        <div className="px-5 pt-3">
          <div className="relative">
            <Search className="pointer-events-none absolute left-3 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
            <input
              dir="auto"
              value={search}
              onChange={(e) => setSearch(e.target.value)}
              placeholder={texts.searchPlaceholder}
              className="h-9 w-full rounded-md border border-border bg-background pl-9 pr-9 text-sm outline-none focus:ring-1 focus:ring-ring"
            />
            {search && (
              <button
                type="button"
                aria-label="Clear search"
                onClick={() => setSearch("")}
                className="absolute right-2 top-1/2 -translate-y-1/2 rounded p-1 text-muted-foreground hover:text-foreground"
              >
                <X className="h-4 w-4" />
              </button>
            )}
          </div>
          <h4 className="mt-3 text-xs font-medium text-muted-foreground">
            {texts.listHeading} ({shown.length} of {names.length})
          </h4>
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto px-5 py-3">
          {shown.length === 0 ? (
            <div className="py-8 text-center text-sm text-muted-foreground">
              {search ? (
                <p>
                  {texts.none} for &quot;<span dir="auto">{search}</span>&quot;
                </p>
              ) : (
                <>
                  <p>{texts.none}</p>
                  <p className="text-xs">{texts.createFirst}</p>
                </>
              )}
            </div>
          ) : (
            <ul className={cn("gap-2", registry.gridList ? "grid grid-cols-1 md:grid-cols-2" : "flex flex-col")}>
              {shown.map(({ name, count }) => {
                const colour = resolveColor(colors[name]);
                return (
                  <li key={name} data-registry-row={name} className="relative flex items-center gap-2 rounded-lg border border-border/50 px-3 py-2">
                    {renaming === name ? (
                      <>
                        <input
                          autoFocus
                          aria-label="New name"
                          dir="auto"
                          value={renameText}
                          onChange={(e) => setRenameText(e.target.value)}
                          onKeyDown={(e) => {
                            if (e.key === "Enter") void rename(name);
                            else if (e.key === "Escape") leaveRename();
                          }}
                          className="h-8 min-w-0 flex-1 rounded-md border border-border bg-background px-2 text-sm outline-none"
                        />
                        <button type="button" aria-label="Save name" className={cn(rowButton, "text-green-600 hover:bg-green-50")} onClick={() => void rename(name)}>
                          <Check className="h-4 w-4" />
                        </button>
                        <button type="button" aria-label="Cancel rename" className={cn(rowButton, "hover:bg-muted")} onClick={leaveRename}>
                          <X className="h-4 w-4" />
                        </button>
                      </>
                    ) : (
                      <>
                        {colour && <span data-color-dot className="h-3 w-3 shrink-0 rounded-full" style={{ backgroundColor: colour }} />}
                        <div className="min-w-0 flex-1">
                          <div dir="auto" className="truncate text-sm font-medium">
                            {name}
                          </div>
                          <div className="text-xs text-muted-foreground">
                            {count} {count === 1 ? "prompt" : "prompts"}
                          </div>
                        </div>
                        <button
                          type="button"
                          title="Выбрать цвет"
                          ref={picker === name ? pickerButton : undefined}
                          className={cn(rowButton, "text-violet-600 hover:bg-violet-50")}
                          onClick={(e) => {
                            pickerButton.current = e.currentTarget;
                            setPicker(picker === name ? null : name);
                          }}
                        >
                          <Palette className="h-4 w-4" />
                        </button>
                        <button
                          type="button"
                          aria-label={`Rename ${name}`}
                          className={cn(rowButton, "text-blue-600 hover:bg-blue-50")}
                          onClick={() => {
                            setRenaming(name);
                            setRenameText(name);
                          }}
                        >
                          <SquarePen className="h-4 w-4" />
                        </button>
                        <button
                          type="button"
                          aria-label={`Delete ${name}`}
                          className={cn(rowButton, "text-red-600 hover:bg-red-50")}
                          onClick={() => setPendingDelete({ name, count: usage(name) })}
                        >
                          <Trash2 className="h-4 w-4" />
                        </button>
                        {picker === name && (
                          <div ref={pickerRef} data-color-picker className="absolute right-2 top-full z-50 mt-1 w-52 rounded-lg border bg-popover p-3 shadow-lg">
                            <div className="grid grid-cols-6 gap-2">
                              {COLOR_PALETTE.map((c) => (
                                <button
                                  key={c.id}
                                  type="button"
                                  title={c.hex}
                                  className={cn(
                                    "h-6 w-6 rounded-full border",
                                    (colors[name] === c.id || colors[name] === c.hex) && "ring-2 ring-primary ring-offset-1",
                                  )}
                                  style={{ backgroundColor: c.hex, borderColor: c.hex }}
                                  onClick={() => {
                                    registry.setColor(store(), name, c.id);
                                    setPicker(null);
                                  }}
                                />
                              ))}
                            </div>
                            <div className="mt-2 text-xs">
                              {colors[name] ? (
                                <Button
                                  variant="outline"
                                  size="xs"
                                  onClick={() => {
                                    registry.removeColor(store(), name);
                                    setPicker(null);
                                  }}
                                >
                                  {texts.reset}
                                </Button>
                              ) : (
                                <span className="text-muted-foreground">{texts.noColor}</span>
                              )}
                            </div>
                          </div>
                        )}
                      </>
                    )}
                  </li>
                );
              })}
            </ul>
          )}
        </div>
      </DialogPanel>
      <ConfirmDialog
        isOpen={pendingDelete !== null}
        onConfirm={confirmDelete}
        onClose={() => setPendingDelete(null)}
        title={texts.confirmTitle}
        message={
          pendingDelete
            ? `Are you sure you want to delete the ${texts.noun} "${pendingDelete.name}"? This ${texts.noun} is used in ${pendingDelete.count} prompts. The ${texts.noun} will be removed from all prompts.`
            : ""
        }
        confirmText="Delete"
        cancelText="Cancel"
        variant="danger"
      />
    </DialogOverlay>
  );
}
