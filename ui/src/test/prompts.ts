// A stored prompt for page tests: every field filled, `fields` overriding.
import type { Prompt } from "../lib/types";

export function testPrompt(id: string, fields: Partial<Prompt> = {}): Prompt {
  return {
    id,
    title: id,
    content: "c",
    category: null,
    tags: [],
    favorite: false,
    usage_count: 0,
    created_at: "2026-01-01T00:00:00Z",
    updated_at: "2026-01-01T00:00:00Z",
    ...fields,
  };
}
