// Shows a long list in steps: the first `initialCount` items, then `loadMoreCount` more per
// step, each step 100 ms after it was asked for.
import { useCallback, useEffect, useRef, useState } from "react";

const STEP_DELAY_MS = 100;

export function useProgressiveList<T>(items: T[], initialCount = 50, loadMoreCount = 25) {
  const [count, setCount] = useState(initialCount);
  const [isLoading, setIsLoading] = useState(false);
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const total = useRef(items.length);
  total.current = items.length;

  const loadMore = useCallback(() => {
    if (pending.current) return;
    setIsLoading(true);
    pending.current = setTimeout(() => {
      pending.current = null;
      setCount((c) => Math.min(c + loadMoreCount, total.current));
      setIsLoading(false);
    }, STEP_DELAY_MS);
  }, [loadMoreCount]);

  const reset = useCallback(() => {
    if (pending.current) clearTimeout(pending.current);
    pending.current = null;
    setCount(initialCount);
    setIsLoading(false);
  }, [initialCount]);

  useEffect(() => () => {
    if (pending.current) clearTimeout(pending.current);
  }, []);

  const visibleItems = items.slice(0, count);
  return {
    visibleItems,
    hasMore: count < items.length,
    loadMore,
    reset,
    isLoading,
    totalItems: items.length,
    visibleCount: visibleItems.length,
  };
}
