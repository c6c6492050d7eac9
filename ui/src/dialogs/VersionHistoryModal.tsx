// Loaded on demand the first time it is opened.
import { RotateCcw } from "lucide-react";

import { PlaceholderDialog } from "../components/ui/DialogFrame";

export default function VersionHistoryModal({ onClose }: { onClose: () => void } & Record<string, unknown>) {
  return <PlaceholderDialog title="Version History" icon={<RotateCcw className="h-4 w-4" />} onClose={onClose} />;
}
