// The shared dialog frame: a blurred overlay (a click on it does nothing) that holds the keyboard
// while it is open, the panel, and a header with an icon tile, title, subtitle and the header's
// own buttons.
import { X } from "lucide-react";
import { useRef, type ReactNode } from "react";

import { useModalFocus } from "../../hooks/useModalFocus";
import { cn } from "../../lib/cn";

export function DialogOverlay({ children, label }: { children: ReactNode; label: string }) {
  const dialog = useRef<HTMLDivElement>(null);
  const keepTabInside = useModalFocus(dialog);
  return (
    <div
      ref={dialog}
      role="dialog"
      aria-modal="true"
      aria-label={label}
      tabIndex={-1}
      onKeyDown={keepTabInside}
      className="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4 outline-none backdrop-blur-[4px]"
    >
      {children}
    </div>
  );
}

// Opaque: a blur behind it is not drawn where the web view composites nothing (no GPU), and the text
// of the page below then showed through.
export function DialogPanel({ className, children }: { className?: string; children: ReactNode }) {
  return (
    <div
      className={cn(
        "flex w-full flex-col overflow-hidden rounded-xl border border-border/50 bg-card shadow-2xl",
        className,
      )}
    >
      {children}
    </div>
  );
}

export function DialogHeader({
  icon,
  iconClassName,
  title,
  subtitle,
  children,
}: {
  icon: ReactNode;
  iconClassName?: string;
  title: string;
  subtitle?: string;
  children?: ReactNode;
}) {
  return (
    <div className="flex items-center gap-3 border-b border-border/30 px-5 py-3">
      <div
        className={cn(
          "flex h-8 w-8 shrink-0 items-center justify-center rounded-lg bg-gradient-to-br from-primary to-primary/60 text-white",
          iconClassName,
        )}
      >
        {icon}
      </div>
      <div className="min-w-0 flex-1">
        <h2 className="text-lg font-semibold leading-tight">{title}</h2>
        {subtitle && <p className="text-xs text-muted-foreground">{subtitle}</p>}
      </div>
      {children}
    </div>
  );
}

export function DialogCloseButton({ onClose }: { onClose: () => void }) {
  return (
    <button
      type="button"
      aria-label="Close"
      onClick={onClose}
      className="inline-flex h-7 w-7 items-center justify-center rounded-md hover:bg-accent hover:text-accent-foreground"
    >
      <X className="h-4 w-4" />
    </button>
  );
}
