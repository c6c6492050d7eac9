// The program's version for the header and the statistics; then the installation notice and a
// heartbeat when one is due, and a heartbeat attempt every six hours.
import { useEffect, useState } from "react";

import { setAnalyticsContext } from "../lib/analytics_queue";
import { detectPlatform, HEARTBEAT_CHECK_INTERVAL_MS, reportInstallIfNew, sendHeartbeatIfDue } from "../lib/usage_stats";

export function useUsageStatistics(): string {
  const [appVersion, setAppVersion] = useState("");
  useEffect(() => {
    let live = true;
    const begin = (version: string) => {
      if (!live) return;
      setAppVersion(version);
      try {
        setAnalyticsContext({ app_version: version || undefined, platform: detectPlatform() });
      } catch {
        // Batches then go without the context.
      }
      reportInstallIfNew();
      void sendHeartbeatIfDue();
    };
    import("../shell/app")
      .then(({ getVersion }) => getVersion())
      .then((version) => begin(version ?? ""))
      .catch(() => begin(""));
    const heartbeats = setInterval(() => void sendHeartbeatIfDue(), HEARTBEAT_CHECK_INTERVAL_MS);
    return () => {
      live = false;
      clearInterval(heartbeats);
    };
  }, []);
  return appVersion;
}
