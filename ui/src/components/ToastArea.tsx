// The page's notifications on screen, newest last, each for as long as the store keeps it.
// Titles of the form "Heading - detail" show the heading in bold over the detail.
import { clsx } from "clsx";

import { useStore, type Toast } from "../lib/store";

const TONE: Record<Toast["type"], string> = {
  success: "border-green-600/40 bg-green-50 text-green-900",
  error: "border-red-600/40 bg-red-50 text-red-900",
  info: "border-blue-600/40 bg-blue-50 text-blue-900",
};

export function splitToastTitle(title: string): [string, string] {
  const at = title.indexOf(" - ");
  return at < 0 ? [title, ""] : [title.slice(0, at), title.slice(at + 3)];
}

export function ToastArea() {
  const toasts = useStore((s) => s.toasts);
  return (
    <div
      role="status"
      aria-live="polite"
      className="pointer-events-none fixed bottom-4 right-4 z-[100] flex w-80 max-w-[calc(100vw-2rem)] flex-col gap-2"
    >
      {toasts.map((toast) => {
        const [heading, detail] = splitToastTitle(toast.title);
        return (
          <div
            key={toast.id}
            data-toast-type={toast.type}
            data-toast-title={toast.title}
            className={clsx(
              // Drawn once as it comes and once as it goes: without a GPU every frame of a slide or
              // a fade repaints it and what lies below in software.
              "rounded-lg border px-3 py-2 text-sm shadow-md",
              TONE[toast.type],
            )}
          >
            <div className="font-semibold">{heading}</div>
            {detail && <div className="text-xs opacity-90">{detail}</div>}
          </div>
        );
      })}
    </div>
  );
}
