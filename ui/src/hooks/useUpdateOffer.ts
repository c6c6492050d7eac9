// The update offer, inside the shell only: checked 5000 ms after mounting, then every six hours; a
// dismissed version is not offered again while the page lives.
import { useEffect, useRef, useState } from "react";

import { ApiClient, hasBridge } from "../lib/api_client";
import { useStore } from "../lib/store";
import type { UpdateInfo } from "../lib/types";

export const FIRST_UPDATE_CHECK_MS = 5000;
export const UPDATE_CHECK_INTERVAL_MS = 21_600_000;

export function useUpdateOffer() {
  const [availableUpdate, setAvailableUpdate] = useState<UpdateInfo | null>(null);
  const [isInstallingUpdate, setIsInstallingUpdate] = useState(false);
  const dismissedUpdateVersion = useRef<string | null>(null);

  useEffect(() => {
    if (!hasBridge()) return;
    let live = true;
    const check = async () => {
      try {
        const offer = await ApiClient.checkForUpdates();
        if (live && offer && offer.version !== dismissedUpdateVersion.current) setAvailableUpdate(offer);
      } catch {
        // The next check runs on schedule.
      }
    };
    const first = setTimeout(check, FIRST_UPDATE_CHECK_MS);
    const every = setInterval(check, UPDATE_CHECK_INTERVAL_MS);
    return () => {
      live = false;
      clearTimeout(first);
      clearInterval(every);
    };
  }, []);

  const installAvailableUpdate = async () => {
    setIsInstallingUpdate(true);
    try {
      await ApiClient.installUpdate();
      // Still running: nothing was installed (no update offered any more), so the notice works again.
      setIsInstallingUpdate(false);
    } catch {
      setIsInstallingUpdate(false);
      useStore.getState().addToast({ type: "error", title: "Update failed to install — try again from Settings" });
    }
  };

  const dismissUpdate = () => {
    dismissedUpdateVersion.current = availableUpdate?.version ?? null;
    setAvailableUpdate(null);
  };

  return { availableUpdate, isInstallingUpdate, installAvailableUpdate, dismissUpdate };
}
