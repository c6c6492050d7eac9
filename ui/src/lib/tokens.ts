// Token counts of prompt texts in the o200k_base encoding, cached by the full text. The cache
// holds at most 500 texts and drops the one inserted first (a hit does not move it).
// The encoding is most of the page's script, so it loads as a chunk of its own beside the start:
// the page's first command does not wait for it; the list waits for `tokenizerReady`.

const CACHE_LIMIT = 500;
export const tokenCountCache = new Map<string, number>();

let encode: ((text: string) => number[]) | null = null;
export const tokenizerReady: Promise<void> = import("gpt-tokenizer/encoding/o200k_base").then((module) => {
  encode = module.encode;
});

export function estimateTokens(text?: string | null): number {
  if (!text) return 0;
  const cached = tokenCountCache.get(text);
  if (cached !== undefined) return cached;
  // Only while the encoding is still loading: the estimate, not kept.
  if (!encode) return Math.ceil(text.length / 4);
  let count: number;
  try {
    // Special-token texts are refused, so such a text gets the length estimate.
    count = encode(text).length;
  } catch {
    count = Math.ceil(text.length / 4);
  }
  tokenCountCache.set(text, count);
  if (tokenCountCache.size > CACHE_LIMIT) tokenCountCache.delete(tokenCountCache.keys().next().value!);
  return count;
}
