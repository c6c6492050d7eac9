import { describe, expect, it } from "vitest";

import { categoryOptions, filterPrompts, tagOptions, tagSuggestions } from "./filter";
import { applyBulletList, applyHeading, insertCode, insertLink, wrapSelection, type Edit } from "./markdown";
import { estimateTokens, loadTokenizer, tokenCountCache } from "./tokens";
import type { Prompt } from "./types";

const p = (title: string, extra: Partial<Prompt> = {}): Prompt => ({
  id: title,
  title,
  content: "",
  category: null,
  tags: [],
  favorite: false,
  usage_count: 0,
  created_at: "",
  updated_at: "",
  ...extra,
});

describe("filtering", () => {
  const prompts = [
    p("Code review", { category: "Writing", tags: ["x"] }),
    p("b", { content: "some CoDe here", category: "writing", tags: ["x"] }),
    p("c", { tags: ["Decoder"], favorite: true, category: "Writing" }),
    p("d", { category: "code" }),
    p("e  f", { tags: undefined as unknown as string[] }),
  ];
  const ids = (filter: Partial<Parameters<typeof filterPrompts>[1]>) =>
    filterPrompts(prompts, { search: "", category: "", tag: "", favoritesOnly: false, ...filter }).map((x) => x.id);

  it.each([
    [{ search: "CODE" }, ["Code review", "b", "c"]],
    [{ search: "  " }, ["e  f"]],
    [{ category: "Writing", tag: "x" }, ["Code review"]],
    [{ tag: "decoder" }, []],
    [{ favoritesOnly: true }, ["c"]],
    [{ search: "code", category: "Writing", favoritesOnly: true }, ["c"]],
  ])("%j keeps %j", (filter, expected) => {
    expect(ids(filter)).toEqual(expected);
  });

  it("options come from the loaded prompts in order of first appearance", () => {
    expect(categoryOptions(prompts)).toEqual(["Writing", "writing", "code"]);
    expect(tagOptions([p("a", { tags: ["z", "a"] }), p("b", { tags: ["a", "m"] })])).toEqual(["z", "a", "m"]);
    expect(tagSuggestions(["a", "b"], ["z", "a"])).toEqual(["a", "b", "z"]);
  });
});

describe("markdown toolbar", () => {
  const edit = (text: string, [start, end]: [number, number], op: (t: string, s: number, e: number) => Edit) => op(text, start, end);

  it.each([
    ["bold at a caret", "hello", [5, 5], (t: string, s: number, e: number) => wrapSelection(t, s, e, "**"), { text: "hello****", start: 9, end: 9 }],
    ["italic over a word", "a word b", [2, 6], (t: string, s: number, e: number) => wrapSelection(t, s, e, "*"), { text: "a *word* b", start: 8, end: 8 }],
    ["link with nothing selected", "x", [1, 1], insertLink, { text: "x[link text](https://)", start: 13, end: 21 }],
    ["link over a word", "see site", [4, 8], insertLink, { text: "see [site](https://)", start: 11, end: 19 }],
    ["code over x", "x", [0, 1], insertCode, { text: "`x`", start: 3, end: 3 }],
    ["code over two lines", "a\nb", [0, 3], insertCode, { text: "```\na\nb\n```", start: 4, end: 7 }],
    ["heading 2 over four lines", "# A\n\n  \nB", [0, 9], (t: string, s: number, e: number) => applyHeading(t, s, e, 2), { text: "## A\n\n\n## B", start: 0, end: 11 }],
    ["heading 1 over ###", "###", [1, 1], (t: string, s: number, e: number) => applyHeading(t, s, e, 1), { text: "# ###", start: 0, end: 5 }],
    ["heading at 0 before a line break", "\nabc", [0, 0], (t: string, s: number, e: number) => applyHeading(t, s, e, 1), { text: "\nabc", start: 0, end: 0 }],
    ["bullets keep an existing one", "- a\nb", [0, 5], applyBulletList, { text: "- a\n- b", start: 0, end: 7 }],
    ["bullets after a line break take the next line", "a\nb\nc", [0, 2], applyBulletList, { text: "- a\n- b\nc", start: 0, end: 7 }],
    ["bullets keep leading blanks behind the prefix", "x\n  y", [3, 3], applyBulletList, { text: "x\n-   y", start: 2, end: 7 }],
  ] as const)("%s", (_name, text, selection, op, expected) => {
    expect(edit(text, selection as [number, number], op)).toEqual(expected);
  });
});

describe("token estimate", () => {
  it("counts o200k_base tokens, falls back to length/4 on special-token texts, caches first in first out", async () => {
    // Until the encoding is asked for, the length estimate, not kept.
    expect(estimateTokens("hello world")).toBe(3);
    expect(tokenCountCache.size).toBe(0);
    await loadTokenizer();
    expect(estimateTokens("")).toBe(0);
    expect(estimateTokens(undefined)).toBe(0);
    expect(estimateTokens("hello world")).toBe(2);
    expect(estimateTokens("<|im_end|>")).toBe(3);
    tokenCountCache.clear();
    for (let i = 0; i < 501; i++) estimateTokens(`text ${i}`);
    expect(tokenCountCache.has("text 0")).toBe(false);
    estimateTokens("text 1");
    estimateTokens("one more");
    expect(tokenCountCache.has("text 1")).toBe(false);
    expect(tokenCountCache.size).toBe(500);
  });
});
