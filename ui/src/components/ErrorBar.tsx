import { X } from "lucide-react";

import { Button } from "./ui/Button";

export function ErrorBar({ error, onRetry, onDismiss }: { error: string; onRetry: () => void; onDismiss: () => void }) {
  return (
    <div role="alert" className="border-b border-red-200 bg-red-50/60 dark:border-red-900 dark:bg-red-950/40">
      <div className="mx-auto flex max-w-7xl items-center gap-3 px-4 py-2 text-sm text-red-700 dark:text-red-300">
        <span>⚠️</span>
        <span className="min-w-0 flex-1 truncate" title={error}>
          {error}
        </span>
        <Button variant="outline" size="sm" onClick={onRetry}>
          Retry
        </Button>
        <Button variant="ghost" size="sm" className="h-7 w-7 p-0" title="Dismiss" onClick={onDismiss}>
          <X className="h-4 w-4" />
        </Button>
      </div>
    </div>
  );
}
