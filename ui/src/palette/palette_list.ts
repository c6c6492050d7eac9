// The palette's list rules as pure functions: which prompts match, how much of a row's content
// shows, how many rows a page step releases and how far the list scrolls to keep a row in view.
import { searchIn } from "../lib/search_text";
import type { Prompt } from "../lib/types";

export const CONTENT_LIMIT = 100;

// The prompts kept by the favourites filter and the search, in their order. The query is
// lower-cased but not trimmed; a query of blanks only filters nothing. Categories are not searched.
export function matchPrompts(prompts: Prompt[], query: string, favoritesOnly: boolean): Prompt[] {
  const searching = query.trim() !== "";
  if (!searching && !favoritesOnly) return prompts;
  const matches = searching ? searchIn(prompts, query.toLowerCase()) : null;
  return prompts.filter((p) => (!favoritesOnly || p.favorite) && (!matches || matches(p)));
}

// The content as a row shows it: whole up to the limit in UTF-16 code units, else cut and "...".
export function shortContent(content: string): string {
  return content.length <= CONTENT_LIMIT ? content : `${content.slice(0, CONTENT_LIMIT)}...`;
}

// Rows released on `page` (0 first) of a list of `total` items.
export function visibleCount(total: number, page: number, initialPageSize: number, pageSize: number): number {
  if (total <= initialPageSize) return total;
  if (page === 0) return initialPageSize;
  return Math.min(initialPageSize + page * pageSize, total);
}

export interface Edges {
  top: number;
  bottom: number;
  height: number;
}

const TOP_MARGIN = 8;
const MIN_BOTTOM_MARGIN = 24;

// How far to scroll the list so the row stays in view with a row's height of room below it (or
// 8 px above it); 0 when it already is.
export function scrollDelta(list: Edges, row: Edges): number {
  const bottomMargin = Math.max(MIN_BOTTOM_MARGIN, row.height);
  if (row.bottom > list.bottom - bottomMargin) return row.bottom - (list.bottom - bottomMargin);
  if (row.top < list.top + TOP_MARGIN) return row.top - (list.top + TOP_MARGIN);
  return 0;
}
