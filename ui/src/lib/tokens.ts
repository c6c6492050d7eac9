// Token counts of prompt texts in the o200k_base encoding, cached by the full text. The cache
// holds at most 500 texts and drops the one inserted first (a hit does not move it).
// The encoding is most of the page's script, so it loads as a chunk of its own, and only once
// `loadTokenizer` asks for it: the start asks once its first command is on its way, so that
// neither loading nor running two megabytes of script comes before that command.

const CACHE_LIMIT = 500;
export const tokenCountCache = new Map<string, number>();

let encode: ((text: string) => number[]) | null = null;
let loading: Promise<void> | null = null;

// Starts loading the encoding (the first call only); settles when it is loaded.
export function loadTokenizer(): Promise<void> {
  loading ??= import("gpt-tokenizer/encoding/o200k_base").then((module) => {
    encode = module.encode;
  });
  return loading;
}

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
