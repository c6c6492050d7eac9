// Shows a long list in steps: the first `initialCount` items, then `loadMoreCount` more per
// step, each step 100 ms after it was asked for. A new `resetKey` (the filters) goes back to the
// first page in the same render, so a new result is never first drawn at the old length.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

const STEP_DELAY_MS = 100;

export function useProgressiveList<T>(items: T[], initialCount = 50, loadMoreCount = 25, resetKey = "") {
  const [count, setCount] = useState(initialCount);
  const [isLoading, setIsLoading] = useState(false);
  const [shownKey, setShownKey] = useState(resetKey);
  const pending = useRef<ReturnType<typeof setTimeout> | null>(null);
  const total = useRef(items.length);
  total.current = items.length;
  const currentKey = useRef(resetKey);

  if (shownKey !== resetKey) {
    setShownKey(resetKey);
    setCount(initialCount);
    setIsLoading(false);
  }

  const clearPending = () => {
    if (pending.current) clearTimeout(pending.current);
    pending.current = null;
  };

  // A step asked for under other filters does not apply to these.
  useEffect(() => {
    if (currentKey.current !== resetKey) clearPending();
    currentKey.current = resetKey;
  }, [resetKey]);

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
    clearPending();
    setCount(initialCount);
    setIsLoading(false);
  }, [initialCount]);

  useEffect(() => clearPending, []);

  // The same object while nothing it holds has changed, so a list given it need not render again.
  return useMemo(() => {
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
  }, [items, count, loadMore, reset, isLoading]);
}
