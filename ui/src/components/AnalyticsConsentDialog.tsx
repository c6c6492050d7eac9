import { ConfirmDialog } from "./ui/ConfirmDialog";

// The one-time question whether anonymous usage statistics may be sent. "Enable" also closes the
// dialog, so the owner acts only on the first answer.
export function AnalyticsConsentDialog({ isOpen, onAnswer }: { isOpen: boolean; onAnswer: (agreed: boolean) => void }) {
  return (
    <ConfirmDialog
      isOpen={isOpen}
      onConfirm={() => onAnswer(true)}
      onClose={() => onAnswer(false)}
      title="Help improve Quorvinel?"
      message="Quorvinel can send anonymous usage data: an install ping, a weekly count of how many prompts you have, plus app version and OS. Your prompts, titles and tags are never sent. You can change this any time in Settings → Privacy."
      confirmText="Enable"
      cancelText="No thanks"
      variant="info"
    />
  );
}
