// Releases a long list in pages: `initialPageSize` items first, `pageSize` more per step, each
// step 100 ms after it is asked for. A change in the number of items returns to the first page
// in the same render, so a narrowed list never paints a longer page first.
import { useCallback, useEffect, useRef, useState } from "react";

import { visibleCount } from "./palette_list";

const STEP_DELAY_MS = 100;

export interface PagedListOptions<T> {
  items: T[];
  pageSize?: number;
  initialPageSize?: number;
}

export function usePagedList<T>({ items, pageSize = 100, initialPageSize = 50 }: PagedListOptions<T>) {
  const [page, setPage] = useState(0);
  const [isLoading, setIsLoading] = useState(false);
  const [seenLength, setSeenLength] = useState(items.length);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  let currentPage = page;
  if (seenLength !== items.length) {
    setSeenLength(items.length);
    setPage(0);
    currentPage = 0;
  }

  const count = visibleCount(items.length, currentPage, initialPageSize, pageSize);
  const hasMore = count < items.length;

  // Read by loadMore, which stays the same function across renders.
  const latest = useRef({ hasMore, isLoading });
  latest.current = { hasMore, isLoading };

  const loadMore = useCallback(() => {
    if (!latest.current.hasMore || latest.current.isLoading) return;
    latest.current.isLoading = true;
    setIsLoading(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      setPage((p) => p + 1);
      setIsLoading(false);
    }, STEP_DELAY_MS);
  }, []);

  const reset = useCallback(() => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    setPage(0);
    setIsLoading(false);
  }, []);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const visibleItems = count === items.length ? items : items.slice(0, count);
  return { visibleItems, hasMore, loadMore, reset, isLoading, totalItems: items.length, visibleCount: count };
}
