// Escape closes the topmost open layer: the layers are given topmost first, each as whether it is
// open and how it closes. Layers left out (the consent question) are never closed by it.
import { useEffect, useRef } from "react";

export type EscapeLayer = readonly [isOpen: boolean, close: () => void];

// Closes the first open layer; answers whether one was.
export function closeTopmost(layers: readonly EscapeLayer[]): boolean {
  const open = layers.find(([isOpen]) => isOpen);
  open?.[1]();
  return open !== undefined;
}

export function useEscapeStack(layers: readonly EscapeLayer[]): void {
  const latest = useRef(layers);
  latest.current = layers;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") closeTopmost(latest.current);
    };
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, []);
}
