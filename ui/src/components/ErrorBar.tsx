import { X } from "lucide-react";

import { Button } from "./ui/Button";

// A failure across the page with one action (Retry unless named otherwise) and a dismiss button.
export function ErrorBar({
  error,
  actionLabel = "Retry",
  onAction,
  onDismiss,
}: {
  error: string;
  actionLabel?: string;
  onAction: () => void;
  onDismiss: () => void;
}) {
  return (
    <div role="alert" className="error-bar border-b">
      <div className="mx-auto flex max-w-7xl items-center gap-3 px-4 py-2 text-sm">
        <span>⚠️</span>
        <span className="min-w-0 flex-1 break-words">{error}</span>
        <Button variant="outline" size="sm" onClick={onAction}>
          {actionLabel}
        </Button>
        <Button variant="ghost" size="sm" className="h-7 w-7 p-0" title="Dismiss" onClick={onDismiss}>
          <X className="h-4 w-4" />
        </Button>
      </div>
    </div>
  );
}
