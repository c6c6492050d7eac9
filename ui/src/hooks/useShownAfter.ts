// A flag as shown on screen: it turns on once `on` has stayed true for `delayMs`, and off as soon
// as `on` is false. A reload that answers within the delay then draws nothing at all (without a
// GPU each cover drawn and taken away again repaints the whole list in software).
import { useEffect, useState } from "react";

export function useShownAfter(on: boolean, delayMs: number): boolean {
  const [shown, setShown] = useState(false);
  useEffect(() => {
    if (!on) {
      setShown(false);
      return;
    }
    const timer = setTimeout(() => setShown(true), delayMs);
    return () => clearTimeout(timer);
  }, [on, delayMs]);
  return on && shown;
}
