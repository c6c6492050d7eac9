import { Filter, Grid3x3, List, Plus, Settings, Tag } from "lucide-react";

import type { UpdateInfo } from "../lib/types";
import type { View } from "../lib/store";
import { Button } from "./ui/Button";
import { UpdatePill } from "./UpdatePill";

export interface HeaderProps {
  appVersion: string;
  update: UpdateInfo | null;
  isInstallingUpdate: boolean;
  onInstallUpdate: () => void;
  onDismissUpdate: () => void;
  view: View;
  onToggleView: () => void;
  onNewPrompt: () => void;
  onOpenCategories: () => void;
  onOpenTags: () => void;
  onOpenSettings: () => void;
}

export function Header(props: HeaderProps) {
  return (
    <header className="gradient-bg h-14 shrink-0 border-b border-border/50">
      <div className="mx-auto flex h-full max-w-7xl items-center justify-between gap-3 px-4">
        <div className="flex min-w-0 items-center gap-3">
          <div className="flex h-8 w-8 items-center justify-center rounded-lg bg-primary text-sm font-bold text-primary-foreground">
            Q
          </div>
          <div className="leading-tight">
            <h1 className="text-base font-semibold">Quorvinel</h1>
            <p className="text-xs text-muted-foreground">Prompt Manager</p>
          </div>
          {props.appVersion && (
            <span data-app-version className="rounded-full border border-border px-2 py-0.5 text-xs text-muted-foreground">
              v{props.appVersion}
            </span>
          )}
          {props.update && (
            <UpdatePill
              update={props.update}
              isInstalling={props.isInstallingUpdate}
              onInstall={props.onInstallUpdate}
              onDismiss={props.onDismissUpdate}
            />
          )}
        </div>
        <div className="flex items-center gap-2">
          <Button
            variant="outline"
            size="icon"
            className="micro-bounce"
            aria-label={props.view === "list" ? "Grid view" : "List view"}
            onClick={props.onToggleView}
          >
            {props.view === "list" ? <Grid3x3 className="h-4 w-4" /> : <List className="h-4 w-4" />}
          </Button>
          <Button className="micro-bounce" onClick={props.onNewPrompt}>
            <Plus className="mr-1 h-4 w-4" />
            New Prompt
          </Button>
          <div className="mx-1 h-6 w-px bg-border" />
          <Button variant="outline" size="xs" className="micro-bounce" title="Manage Categories" onClick={props.onOpenCategories}>
            <Filter className="h-3.5 w-3.5" />
          </Button>
          <Button variant="outline" size="xs" className="micro-bounce" title="Manage Tags" onClick={props.onOpenTags}>
            <Tag className="h-3.5 w-3.5" />
          </Button>
          <Button variant="outline" size="xs" className="micro-bounce" title="Settings" onClick={props.onOpenSettings}>
            <Settings className="h-3.5 w-3.5" />
          </Button>
        </div>
      </div>
    </header>
  );
}
