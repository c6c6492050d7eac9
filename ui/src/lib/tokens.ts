// Token counts of prompt texts in the o200k_base encoding, cached by the full text. The cache
// holds at most 500 texts and drops the one inserted first (a hit does not move it).
// The encoding is most of the page's script, so it loads as a chunk of its own, and only once
// `loadTokenizer` asks for it: the start asks once its first command is on its way, so that
// neither loading nor running two megabytes of script comes before that command.
// Encoding runs on the page's thread at a few megabytes a second, so a text longer than
// COUNT_LIMIT is never encoded: it gets the length estimate, marked as one.

const CACHE_LIMIT = 500;
// About 5 ms of encoding on this machine; nearly every prompt is shorter.
export const COUNT_LIMIT = 20_000;
export interface TokenCount {
  tokens: number;
  estimated: boolean; // from the length alone, not encoded
}

export const tokenCountCache = new Map<string, TokenCount>();

let encode: ((text: string) => number[]) | null = null;
let loading: Promise<void> | null = null;

// Starts loading the encoding (the first call only); settles when it is loaded.
export function loadTokenizer(): Promise<void> {
  loading ??= import("gpt-tokenizer/encoding/o200k_base").then((module) => {
    encode = module.encode;
  });
  return loading;
}

const lengthEstimate = (text: string): TokenCount => ({ tokens: Math.ceil(text.length / 4), estimated: true });

export function countTokens(text?: string | null): TokenCount {
  if (!text) return { tokens: 0, estimated: false };
  // Too long to encode, or the encoding still loading: the estimate, not kept.
  if (text.length > COUNT_LIMIT || !encode) return lengthEstimate(text);
  const cached = tokenCountCache.get(text);
  if (cached !== undefined) return cached;
  let count: TokenCount;
  try {
    count = { tokens: encode(text).length, estimated: false };
  } catch {
    // Special-token texts are refused.
    count = lengthEstimate(text);
  }
  tokenCountCache.set(text, count);
  if (tokenCountCache.size > CACHE_LIMIT) tokenCountCache.delete(tokenCountCache.keys().next().value!);
  return count;
}

// "2 tokens", or "~2621440 tokens" for an estimate.
export const tokenText = ({ tokens, estimated }: TokenCount) => `${estimated ? "~" : ""}${tokens} tokens`;
