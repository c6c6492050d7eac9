// Searching and filtering over the prompts the page store holds; no native call.
import { searchIn } from "./search_text";
import type { Prompt } from "./types";

export interface PromptFilter {
  search: string;
  category: string;
  tag: string;
  favoritesOnly: boolean;
}

export function filterPrompts(prompts: Prompt[], filter: PromptFilter): Prompt[] {
  const matches = filter.search ? searchIn(prompts, filter.search.toLowerCase()) : null;
  return prompts.filter((p) => {
    if (matches && !matches(p)) return false;
    if (filter.category && p.category !== filter.category) return false;
    if (filter.tag && !(p.tags ?? []).includes(filter.tag)) return false;
    if (filter.favoritesOnly && !p.favorite) return false;
    return true;
  });
}

// Distinct non-empty categories in order of first appearance.
export function categoryOptions(prompts: Prompt[]): string[] {
  const seen = new Set<string>();
  for (const p of prompts) if (p.category) seen.add(p.category);
  return [...seen];
}

// Distinct tags in order of first appearance.
export function tagOptions(prompts: Prompt[]): string[] {
  const seen = new Set<string>();
  for (const p of prompts) for (const tag of p.tags ?? []) seen.add(tag);
  return [...seen];
}

// The editor's suggestions: the registry first, then tags only prompts carry.
export function tagSuggestions(registry: string[], fromPrompts: string[]): string[] {
  return [...new Set([...registry, ...fromPrompts])];
}
