import { AlertTriangle } from "lucide-react";

import { Button } from "./Button";
import { DialogCloseButton, DialogHeader, DialogOverlay, DialogPanel } from "./DialogFrame";

const VARIANTS = {
  danger: { iconBg: "bg-gradient-to-br from-red-500 to-red-600", confirmButton: "bg-red-600 hover:bg-red-700 text-white" },
  warning: {
    iconBg: "bg-gradient-to-br from-yellow-500 to-yellow-600",
    confirmButton: "bg-yellow-600 hover:bg-yellow-700 text-white",
  },
  info: { iconBg: "bg-gradient-to-br from-blue-500 to-blue-600", confirmButton: "bg-blue-600 hover:bg-blue-700 text-white" },
};

export interface ConfirmDialogProps {
  isOpen: boolean;
  onClose: () => void;
  onConfirm: () => void;
  title: string;
  message: string;
  confirmText?: string;
  cancelText?: string;
  variant?: "danger" | "warning" | "info";
}

// A yes/no question. Confirming calls onConfirm and closes at once, without waiting for it. A
// danger question (a deletion) opens with the focus on Cancel: a second Enter on the key that
// opened it cancels instead of deleting.
export function ConfirmDialog({
  isOpen,
  onClose,
  onConfirm,
  title,
  message,
  confirmText = "Confirm",
  cancelText = "Cancel",
  variant = "danger",
}: ConfirmDialogProps) {
  if (!isOpen) return null;
  const styles = VARIANTS[variant] ?? VARIANTS.danger;
  return (
    <DialogOverlay label={title}>
      <DialogPanel className="max-w-md">
        <DialogHeader icon={<AlertTriangle className="h-4 w-4 text-white" />} iconClassName={styles.iconBg} title={title}>
          <DialogCloseButton onClose={onClose} />
        </DialogHeader>
        <div className="px-5 py-4">
          <p className="text-sm text-muted-foreground">{message}</p>
        </div>
        <div className="flex justify-end gap-2 border-t border-border/30 px-5 py-3">
          {/* Focused as the dialog opens, also after a click, when the browser would not show the
              focus: it shows here all the same, so Enter's target is plain to see. */}
          <Button
            variant="outline"
            onClick={onClose}
            data-autofocus={styles === VARIANTS.danger || undefined}
            className={styles === VARIANTS.danger ? "focus:ring-1 focus:ring-ring" : undefined}
          >
            {cancelText}
          </Button>
          <Button
            data-main-action
            className={`h-9 px-4 ${styles.confirmButton}`}
            onClick={() => {
              onConfirm();
              onClose();
            }}
          >
            {confirmText}
          </Button>
        </div>
      </DialogPanel>
    </DialogOverlay>
  );
}
