// The settings dialog: the hotkey and theme, handed over on save; export, updates and the
// statistics switch, which act at once. Loaded on demand the first time it is opened.
import { Download, Keyboard, Palette, RefreshCw, RotateCcw, Save, Settings, Shield } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { Button } from "../components/ui/Button";
import { DialogCloseButton, DialogHeader, DialogOverlay, DialogPanel } from "../components/ui/DialogFrame";
import { ApiClient } from "../lib/api_client";
import { cn } from "../lib/cn";
import { downloadText, exportFileName } from "../lib/download";
import { DEFAULT_HOTKEY, followsHotkeyRule, formatHotkey, HOTKEY_RULE_TEXT, isModifierKey, KEY_TO_VK, recordedKeyName } from "../lib/hotkey";
import type { HotkeySpec, UpdateInfo } from "../lib/types";

export interface SettingsModalProps {
  isOpen: boolean;
  onClose: () => void;
  onSave: (values: { hotkey: HotkeySpec; theme: string }) => void;
  currentHotkey?: HotkeySpec;
  currentTheme: string;
  currentAnalyticsEnabled: boolean;
  onToggleAnalytics?: (enabled: boolean) => void;
}

const THEMES: [string, string][] = [
  ["default", "Default"],
  ["emerald", "Emerald"],
  ["purple", "Purple"],
  ["rose", "Rose"],
  ["amber", "Amber"],
  ["slate", "Slate"],
];

type ExportStatus = "idle" | "loading" | "done" | "error";
type UpdateStatus = "idle" | "checking" | "available" | "up-to-date" | "error" | "installing" | "install-error";

const EXPORT_LABELS: Record<ExportStatus, string> = {
  idle: "Export prompts to JSON",
  loading: "Exporting...",
  done: "Exported!",
  error: "Export failed",
};

// A status shown for a while and then back to "idle". A newer status or the dialog closing
// cancels the pending return, so a late timer never overwrites what is shown.
function useTimedStatus<T extends string>(initial: T) {
  const [status, setStatus] = useState<T>(initial);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  const set = (next: T, backToIdleAfterMs?: number) => {
    clearTimeout(timer.current);
    setStatus(next);
    if (backToIdleAfterMs !== undefined) timer.current = setTimeout(() => setStatus(initial), backToIdleAfterMs);
  };
  return [status, set] as const;
}

function Section({ icon, title, text, children }: { icon: React.ReactNode; title: string; text: string; children: React.ReactNode }) {
  return (
    <section className="space-y-3 py-4">
      <div>
        <h3 className="flex items-center gap-2 text-sm font-semibold">
          {icon}
          {title}
        </h3>
        <p className="mt-1 text-xs text-muted-foreground">{text}</p>
      </div>
      {children}
    </section>
  );
}

export default function SettingsModal({
  isOpen,
  onClose,
  onSave,
  currentHotkey,
  currentTheme,
  currentAnalyticsEnabled,
  onToggleAnalytics,
}: SettingsModalProps) {
  const [hotkey, setHotkey] = useState<HotkeySpec>(currentHotkey ?? DEFAULT_HOTKEY);
  const [isRecording, setIsRecording] = useState(false);
  const [refusedHotkey, setRefusedHotkey] = useState<string | null>(null);
  const [theme, setTheme] = useState(currentTheme || "default");
  const [analyticsEnabled, setAnalyticsEnabled] = useState(Boolean(currentAnalyticsEnabled));
  const [exportStatus, setExportStatus] = useTimedStatus<ExportStatus>("idle");
  const [updateStatus, setUpdateStatus] = useTimedStatus<UpdateStatus>("idle");
  const [updateInfo, setUpdateInfo] = useState<UpdateInfo | null>(null);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );

  useEffect(() => {
    if (currentHotkey) setHotkey(currentHotkey);
  }, [currentHotkey]);
  useEffect(() => {
    if (currentTheme) setTheme(currentTheme);
  }, [currentTheme]);
  useEffect(() => {
    if (typeof currentAnalyticsEnabled === "boolean") setAnalyticsEnabled(currentAnalyticsEnabled);
  }, [currentAnalyticsEnabled]);

  // Capturing phase, so the dialog sees each key first; while recording no other handler does.
  const recording = useRef(isRecording);
  recording.current = isRecording;
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    if (!isOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (!recording.current) {
        if (event.key === "Escape") closeRef.current();
        return;
      }
      event.preventDefault();
      event.stopPropagation();
      event.stopImmediatePropagation();
      if (isModifierKey(event.key)) return;
      // Escape without Ctrl or Alt can never be the hotkey, so it cancels the recording: the
      // hotkey stays and nothing is refused.
      if (event.key === "Escape" && !event.ctrlKey && !event.altKey) {
        setRefusedHotkey(null);
        setIsRecording(false);
        return;
      }
      const vk = KEY_TO_VK[recordedKeyName(event)];
      if (vk !== undefined) {
        const spec = { ctrl: event.ctrlKey, shift: event.shiftKey, alt: event.altKey, vk };
        if (followsHotkeyRule(spec)) {
          setHotkey(spec);
          setRefusedHotkey(null);
        } else {
          setRefusedHotkey(`${formatHotkey(spec)} cannot be the hotkey. ${HOTKEY_RULE_TEXT}.`);
        }
      }
      setIsRecording(false);
    };
    document.addEventListener("keydown", onKey, true);
    return () => document.removeEventListener("keydown", onKey, true);
  }, [isOpen]);

  if (!isOpen) return null;

  const exportPrompts = async () => {
    setExportStatus("loading");
    try {
      const text = await ApiClient.exportPromptsJson();
      downloadText(exportFileName(), text);
      if (live.current) setExportStatus("done", 3000);
    } catch {
      if (live.current) setExportStatus("error", 3000);
    }
  };

  const checkForUpdates = async () => {
    setUpdateStatus("checking");
    setUpdateInfo(null);
    try {
      const offer = await ApiClient.checkForUpdates();
      if (!live.current) return;
      if (offer) {
        setUpdateInfo(offer);
        setUpdateStatus("available");
      } else {
        setUpdateStatus("up-to-date", 4000);
      }
    } catch {
      if (live.current) setUpdateStatus("error", 4000);
    }
  };

  const installUpdate = async () => {
    setUpdateStatus("installing");
    try {
      await ApiClient.installUpdate();
      // Still running: nothing was installed (the offer is gone), so the section is ready again.
      if (live.current) setUpdateStatus("idle");
    } catch {
      if (live.current) setUpdateStatus("install-error", 4000);
    }
  };

  const toggleAnalytics = (enabled: boolean) => {
    setAnalyticsEnabled(enabled);
    onToggleAnalytics?.(enabled);
  };

  const save = () => {
    onSave({ hotkey, theme });
    onClose();
  };

  const busy = updateStatus === "checking" || updateStatus === "installing";

  return (
    <DialogOverlay label="Settings">
      <DialogPanel className="max-h-[90vh] max-w-2xl">
        <DialogHeader
          icon={<Settings className="h-4 w-4 text-white" />}
          title="Settings"
          subtitle="Configure your Quorvinel preferences"
        >
          <DialogCloseButton onClose={onClose} />
        </DialogHeader>
        <div className="min-h-0 flex-1 divide-y divide-border/50 overflow-y-auto px-5">
          <Section
            icon={<Keyboard className="h-4 w-4" />}
            title="Global Hotkey"
            text="Set a global hotkey to quickly open the prompt palette from anywhere."
          >
            <label className="block text-xs font-medium">Current Hotkey (Click to change)</label>
            <div className="flex items-center gap-2">
              <div className="relative flex-1">
                <input
                  readOnly
                  aria-label="Current Hotkey"
                  value={formatHotkey(hotkey)}
                  onClick={() => setIsRecording(true)}
                  onKeyDown={(event) => {
                    // Enter and Space start recording as a click does (Space would scroll the
                    // dialog). While recording the keys never get here: the handler above takes them.
                    if (event.key !== "Enter" && event.key !== " ") return;
                    event.preventDefault();
                    setIsRecording(true);
                  }}
                  className={cn(
                    "h-10 w-full cursor-pointer rounded-md border bg-background text-center text-sm outline-none focus-visible:ring-1 focus-visible:ring-ring",
                    isRecording ? "border-primary text-transparent ring-1 ring-primary" : "border-border",
                  )}
                />
                {/* While recording the field shows the prompt alone, on an opaque face. */}
                {isRecording && (
                  <div className="pointer-events-none absolute inset-px flex items-center justify-center rounded-md bg-background text-sm font-medium text-foreground">
                    <span className="animate-pulse">Recording... Press any key combination</span>
                  </div>
                )}
              </div>
              <Button variant="ghost" size="icon" title="Reset to default (Ctrl+Shift+Space)" onClick={() => setHotkey(DEFAULT_HOTKEY)}>
                <RotateCcw className="h-4 w-4" />
              </Button>
            </div>
            {refusedHotkey && (
              <p role="alert" className="text-xs text-destructive">
                {refusedHotkey}
              </p>
            )}
            <ul className="space-y-0.5 text-xs text-muted-foreground">
              <li>• Use Ctrl or Alt (with or without Shift); F1-F24 may stand alone or with Shift</li>
              <li>• Avoid common shortcuts like Ctrl+C, Ctrl+V, etc.</li>
            </ul>
          </Section>
          <Section
            icon={<Palette className="h-4 w-4" />}
            title="Application Theme"
            text="Choose a color theme for the entire application and the palette window."
          >
            <select title="Theme" value={theme} onChange={(e) => setTheme(e.target.value)} className="minimal-input w-56">
              {THEMES.map(([value, label]) => (
                <option key={value} value={value}>
                  {label}
                </option>
              ))}
            </select>
          </Section>
          <Section
            icon={<Download className="h-4 w-4" />}
            title="Data Export"
            text="Export all your prompts to a JSON file for backup or migration."
          >
            <Button variant="outline" disabled={exportStatus === "loading"} onClick={exportPrompts}>
              <Download className="mr-2 h-4 w-4" />
              {EXPORT_LABELS[exportStatus]}
            </Button>
          </Section>
          <Section icon={<RefreshCw className="h-4 w-4" />} title="Updates" text="Check for a newer version of Quorvinel.">
            <div className="flex flex-wrap items-center gap-3">
              <Button variant="outline" disabled={busy} onClick={checkForUpdates}>
                <RefreshCw className={cn("mr-2 h-4 w-4", updateStatus === "checking" && "animate-spin")} />
                {updateStatus === "checking" ? "Checking..." : "Check for Updates"}
              </Button>
              {updateStatus === "up-to-date" && <span className="text-sm text-green-600">You are up to date</span>}
              {updateStatus === "error" && <span className="text-sm text-destructive">Check failed</span>}
              {updateStatus === "install-error" && <span className="text-sm text-destructive">Install failed</span>}
              {updateStatus === "available" && updateInfo && (
                <Button className="bg-green-600 text-white hover:bg-green-700" onClick={installUpdate}>
                  <Download className="mr-2 h-4 w-4" />
                  Install v{updateInfo.version}
                </Button>
              )}
              {updateStatus === "installing" && (
                <span className="animate-pulse text-sm text-muted-foreground">Installing update, app will restart…</span>
              )}
            </div>
            {updateStatus === "available" && updateInfo?.body && (
              <div className="max-h-32 overflow-y-auto whitespace-pre-wrap rounded-md border bg-muted/50 p-2 text-xs text-muted-foreground">
                {updateInfo.body}
              </div>
            )}
          </Section>
          <Section
            icon={<Shield className="h-4 w-4" />}
            title="Privacy"
            text="Anonymous analytics is off unless you turn it on. When enabled, Quorvinel sends an install ping, a weekly count of your prompts, the app version and your OS, tagged with a random ID stored on this device. Your prompts, titles and tags are never sent. Turning it off deletes that ID and discards anything not yet sent."
          >
            <label className="flex items-center gap-2 text-sm">
              <input type="checkbox" checked={analyticsEnabled} onChange={(e) => toggleAnalytics(e.target.checked)} />
              Enable anonymous analytics
            </label>
          </Section>
        </div>
        <div className="flex justify-end gap-3 border-t border-border/30 px-5 py-3">
          <Button variant="outline" onClick={onClose}>
            Cancel
          </Button>
          <Button onClick={save}>
            <Save className="mr-2 h-4 w-4" />
            Save Settings
          </Button>
        </div>
      </DialogPanel>
    </DialogOverlay>
  );
}
