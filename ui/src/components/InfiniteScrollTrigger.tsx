// The list's sentinel: asks for more items whenever a tenth of it comes into view.
import { Loader2 } from "lucide-react";
import { useEffect, useRef } from "react";

export interface InfiniteScrollTriggerProps {
  hasMore: boolean;
  isLoading: boolean;
  onLoadMore: () => void;
  threshold?: number;
  className?: string;
}

export function InfiniteScrollTrigger({
  hasMore,
  isLoading,
  onLoadMore,
  threshold = 200,
  className = "",
}: InfiniteScrollTriggerProps) {
  const ref = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const block = ref.current;
    if (!block || !hasMore) return;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((e) => e.isIntersecting) && hasMore && !isLoading) onLoadMore();
      },
      { rootMargin: `${threshold}px`, threshold: 0.1 },
    );
    observer.observe(block);
    return () => observer.disconnect();
  }, [hasMore, isLoading, onLoadMore, threshold]);

  if (!hasMore) return null;
  return (
    <div ref={ref} data-list-sentinel className={`flex items-center justify-center py-8 ${className}`}>
      {isLoading ? (
        <div className="flex items-center gap-2 text-sm text-muted-foreground">
          <Loader2 className="h-4 w-4 animate-spin" />
          <span>Загрузка промптов...</span>
        </div>
      ) : (
        <span className="text-sm text-muted-foreground opacity-50">Прокрутите вниз для загрузки еще</span>
      )}
    </div>
  );
}
