// The statistics consent question, once the page has started, until it has been answered; only
// the first answer counts.
import { useEffect, useRef, useState } from "react";

import { ANALYTICS_CONSENT_KEY, useStore } from "../lib/store";

export function useConsent(isInitialized: boolean) {
  const [isConsentDialogOpen, setIsConsentDialogOpen] = useState(false);
  const consentAnswered = useRef(false);
  useEffect(() => {
    if (!isInitialized) return;
    try {
      if (localStorage.getItem(ANALYTICS_CONSENT_KEY) !== "true") setIsConsentDialogOpen(true);
    } catch {
      // Unreadable storage keeps the question closed.
    }
  }, [isInitialized]);

  const answerConsent = (agreed: boolean) => {
    if (consentAnswered.current) return;
    consentAnswered.current = true;
    useStore.getState().setAnalyticsEnabled(agreed);
    setIsConsentDialogOpen(false);
    try {
      localStorage.setItem(ANALYTICS_CONSENT_KEY, "true");
    } catch {
      // Asked again at the next start.
    }
  };

  return { isConsentDialogOpen, answerConsent };
}
