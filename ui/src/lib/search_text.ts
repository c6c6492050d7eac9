// The texts a search looks at, lower-cased once per loaded prompt (title, content, tags), so that
// a keystroke only compares. A reload brings new prompt objects, and stale entries go with the old
// ones. Both pages search through here.
import type { Prompt } from "./types";

interface Lowered {
  title: string;
  content: string;
  tags: string[];
}

const lowered = new WeakMap<Prompt, Lowered>();

function lowerOf(p: Prompt): Lowered {
  let entry = lowered.get(p);
  if (!entry) {
    entry = { title: p.title.toLowerCase(), content: p.content.toLowerCase(), tags: (p.tags ?? []).map((t) => t.toLowerCase()) };
    lowered.set(p, entry);
  }
  return entry;
}

// Whether the title, the content or a tag contains `needle`, which is already lower-cased.
export function matchesSearch(p: Prompt, needle: string): boolean {
  const l = lowerOf(p);
  return l.title.includes(needle) || l.content.includes(needle) || l.tags.some((tag) => tag.includes(needle));
}

// Lower-cases the prompts not yet seen, ahead of the first keystroke.
export function prepareSearch(prompts: Prompt[]): void {
  for (const p of prompts) lowerOf(p);
}
