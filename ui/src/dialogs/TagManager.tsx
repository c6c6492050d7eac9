// Loaded on demand the first time it is opened.
import { Palette } from "lucide-react";

import { PlaceholderDialog } from "../components/ui/DialogFrame";

export default function TagManager({ onClose }: { onClose: () => void } & Record<string, unknown>) {
  return <PlaceholderDialog title="Manage Tags" icon={<Palette className="h-4 w-4" />} onClose={onClose} />;
}
