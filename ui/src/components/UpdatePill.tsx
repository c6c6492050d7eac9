// The header's update notice: a green pill; hovering it opens a card with the two choices.
import { Download } from "lucide-react";
import { useState } from "react";

import type { UpdateInfo } from "../lib/types";
import { Button } from "./ui/Button";

export interface UpdatePillProps {
  update: UpdateInfo;
  isInstalling: boolean;
  onInstall: () => void;
  onDismiss: () => void;
}

export function UpdatePill({ update, isInstalling, onInstall, onDismiss }: UpdatePillProps) {
  const [open, setOpen] = useState(false);
  return (
    <div className="relative" onMouseEnter={() => setOpen(true)} onMouseLeave={() => setOpen(false)}>
      <button
        type="button"
        aria-label={`Update available: v${update.version}`}
        className="flex items-center gap-1.5 rounded-full bg-green-600 px-2 py-0.5 text-xs font-medium text-white"
      >
        <Download className="h-3 w-3" />
        <span className="h-1.5 w-1.5 animate-pulse rounded-full bg-white" />
      </button>
      {open && (
        <div data-update-card className="absolute left-0 top-full z-40 pt-2">
          <div className="w-60 rounded-lg border border-border bg-popover p-3 text-popover-foreground shadow-lg">
            <div className="text-sm font-semibold text-green-700 dark:text-green-400">Update available</div>
            <p className="mt-1 text-xs text-muted-foreground">v{update.version} is ready to install.</p>
            <div className="mt-3 flex gap-2">
              <Button size="sm" className="bg-green-600 text-white hover:bg-green-700" disabled={isInstalling} onClick={onInstall}>
                {isInstalling ? "Installing…" : "Install & restart"}
              </Button>
              <Button size="sm" variant="outline" disabled={isInstalling} onClick={onDismiss}>
                Not now
              </Button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
