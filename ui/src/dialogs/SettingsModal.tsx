// Loaded on demand the first time it is opened.
import { Settings } from "lucide-react";

import { PlaceholderDialog } from "../components/ui/DialogFrame";

export default function SettingsModal({ onClose }: { onClose: () => void } & Record<string, unknown>) {
  return <PlaceholderDialog title="Settings" icon={<Settings className="h-4 w-4" />} onClose={onClose} />;
}
