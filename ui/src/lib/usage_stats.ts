// The two statistics events of the main page: the one-time installation notice and the at most
// weekly prompt count. Both go only while the store's switch is on.
import { trackEvent } from "./analytics_queue";
import { ApiClient } from "./api_client";
import { useStore } from "./store";

export const HEARTBEAT_MIN_INTERVAL_MS = 604_800_000;
export const HEARTBEAT_CHECK_INTERVAL_MS = 21_600_000;
const INSTALLED_KEY = "qv_installed_reported";
const LAST_HEARTBEAT_KEY = "qv_last_heartbeat";

export function detectPlatform(userAgent?: string): "windows" | "macos" | "linux" | "unknown" {
  try {
    const agent = (userAgent ?? (typeof navigator === "undefined" ? "" : navigator.userAgent) ?? "").toLowerCase();
    if (agent.includes("windows")) return "windows";
    if (agent.includes("mac")) return "macos";
    if (agent.includes("linux")) return "linux";
  } catch {
    // Falls through to unknown.
  }
  return "unknown";
}

function setItem(key: string, value: string): void {
  try {
    localStorage.setItem(key, value);
  } catch {
    // Storage failures are ignored here.
  }
}

export function reportInstallIfNew(): void {
  try {
    if (!useStore.getState().analyticsEnabled || localStorage.getItem(INSTALLED_KEY) === "true") return;
  } catch {
    return;
  }
  void trackEvent("app_installed", {}).then((accepted) => accepted && setItem(INSTALLED_KEY, "true"));
}

let heartbeatUnderWay = false;

// Skipped when the count cannot be read: a stand-in count would be a wrong figure.
export async function sendHeartbeatIfDue(): Promise<void> {
  if (typeof window === "undefined" || !useStore.getState().analyticsEnabled || heartbeatUnderWay) return;
  try {
    const last = Number(localStorage.getItem(LAST_HEARTBEAT_KEY) ?? 0);
    if (last && !Number.isNaN(last) && Date.now() - last < HEARTBEAT_MIN_INTERVAL_MS) return;
  } catch {
    return;
  }
  heartbeatUnderWay = true;
  try {
    const promptCount = await ApiClient.countPrompts();
    if (await trackEvent("heartbeat", { promptCount })) setItem(LAST_HEARTBEAT_KEY, String(Date.now()));
  } catch {
    // Tried again at the next timer run or start.
  } finally {
    heartbeatUnderWay = false;
  }
}
