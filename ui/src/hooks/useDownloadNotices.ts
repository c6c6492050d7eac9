// Where the shell saved a download (the export), or why it could not, as a notification.
import { useEffect } from "react";

import { hasBridge } from "../lib/api_client";
import { useStore } from "../lib/store";

export function useDownloadNotices(): void {
  useEffect(() => {
    if (!hasBridge()) return;
    const store = useStore.getState;
    let live = true;
    const stops: (() => void)[] = [];
    import("../shell/event")
      .then(async ({ listen }) => {
        const finished = await listen<{ path: string }>("shell://download-finished", (event) =>
          store().addToast({ type: "success", title: `Export saved - ${event.payload.path}` }),
        );
        const failed = await listen<{ error: string }>("shell://download-failed", (event) =>
          store().addToast({ type: "error", title: `Export failed - ${event.payload.error}` }),
        );
        stops.push(finished, failed);
        if (!live) for (const stop of stops.splice(0)) stop();
      })
      .catch(() => {});
    return () => {
      live = false;
      for (const stop of stops.splice(0)) stop();
    };
  }, []);
}
