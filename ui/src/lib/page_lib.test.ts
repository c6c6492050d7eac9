import { describe, expect, it } from "vitest";

import { categoryOptions, filterPrompts, tagOptions, tagSuggestions } from "./filter";
import { applyBulletList, applyHeading, insertCode, insertLink, wrapSelection, type Edit } from "./markdown";
import { contentExcerpt, EXCERPT_LIMIT, shownTags } from "./excerpt";
import { editedText, fieldText } from "./text_edit";
import { markedPieces } from "./text_marks";
import { COUNT_LIMIT, countTokens, loadTokenizer, tokenCountCache, tokenText } from "./tokens";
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

describe("token count", () => {
  const tokens = (text?: string) => countTokens(text).tokens;

  it("counts o200k_base tokens, falls back to length/4 on special-token texts, caches first in first out", async () => {
    // Until the encoding is asked for, the length estimate, not kept.
    expect(countTokens("hello world")).toEqual({ tokens: 3, estimated: true });
    expect(tokenCountCache.size).toBe(0);
    await loadTokenizer();
    expect(countTokens("")).toEqual({ tokens: 0, estimated: false });
    expect(tokens(undefined)).toBe(0);
    expect(countTokens("hello world")).toEqual({ tokens: 2, estimated: false });
    expect(countTokens("<|im_end|>")).toEqual({ tokens: 3, estimated: true });
    tokenCountCache.clear();
    for (let i = 0; i < 501; i++) tokens(`text ${i}`);
    expect(tokenCountCache.has("text 0")).toBe(false);
    tokens("text 1");
    tokens("one more");
    expect(tokenCountCache.has("text 1")).toBe(false);
    expect(tokenCountCache.size).toBe(500);
  });

  it("estimates a text past the limit from its length, without encoding or keeping it", async () => {
    await loadTokenizer();
    tokenCountCache.clear();
    // " a" is one token, so an encoded count is half the length and the estimate a quarter.
    const at = " a".repeat(COUNT_LIMIT / 2);
    expect(countTokens(at)).toEqual({ tokens: COUNT_LIMIT / 2, estimated: false });
    const past = `${at}a`;
    expect(countTokens(past)).toEqual({ tokens: Math.ceil(past.length / 4), estimated: true });
    expect(countTokens("x".repeat(10 * 1024 * 1024))).toEqual({ tokens: 2621440, estimated: true });
    expect([...tokenCountCache.keys()]).toEqual([at]);
    expect([tokenText(countTokens("hello world")), tokenText(countTokens(past))]).toEqual(["2 tokens", "~5001 tokens"]);
  });
});

describe("card excerpt", () => {
  const cut = "…";
  it.each([
    ["blank runs become one space", "a \n\t b\n", "a b "],
    ["a text at the limit stays whole", "x".repeat(EXCERPT_LIMIT), "x".repeat(EXCERPT_LIMIT)],
    ["a longer one is cut and marked", `${"x".repeat(EXCERPT_LIMIT)}y`, `${"x".repeat(EXCERPT_LIMIT)}${cut}`],
    ["blanks at the cut go", `${"x".repeat(EXCERPT_LIMIT - 2)}\n\n\nrest`, `${"x".repeat(EXCERPT_LIMIT - 2)}${cut}`],
    // The pair on the limit would be split: both halves go.
    ["a cut never splits a pair", `${"x".repeat(EXCERPT_LIMIT - 1)}😀z`, `${"x".repeat(EXCERPT_LIMIT - 1)}${cut}`],
  ])("%s", (_name, content, shown) => {
    expect(contentExcerpt(content)).toBe(shown);
  });

  it.each([
    [[], [], 0],
    [["a", "b"], ["a", "b"], 0],
    [Array.from({ length: 10_000 }, (_, i) => `t${i}`), ["t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7"], 9992],
  ])("tags %j show %j and %i more", (tags, shown, more) => {
    expect(shownTags(tags)).toEqual({ shown, more });
  });
});

describe("the short content field's line breaks", () => {
  // The field's value after the user's edit is `typed(fieldText(text))`.
  it.each([
    ["typing keeps every CR LF", "a\r\nb\r\nc", (f: string) => f.replace("b", "bX"), "a\r\nbX\r\nc"],
    ["a lone CR stays one", "a\rb\nc", (f: string) => `${f}!`, "a\rb\nc!"],
    ["deleting a break takes its CR too", "a\r\nb", (f: string) => f.replace("\n", ""), "ab"],
    ["a new break is the field's LF", "a\r\nb", (f: string) => f.replace("b", "b\nc"), "a\r\nb\nc"],
    ["an edit beside a break keeps it", "x\r\n\r\ny", (f: string) => f.replace("\n\ny", "\n\nzy"), "x\r\n\r\nzy"],
    ["replacing across breaks", "a\r\nb\r\nc\r\nd", (f: string) => f.replace("b\nc", "Q"), "a\r\nQ\r\nd"],
    ["a text without CR is the field's", "a\nb", (f: string) => f.replace("a", "A"), "A\nb"],
  ])("%s", (_name, text, typed, expected) => {
    const shown = fieldText(text);
    expect(shown).not.toContain("\r");
    expect(editedText(text, shown, typed(shown))).toBe(expected);
  });
});

describe("marked characters", () => {
  it.each([
    ["a lone CR", "one\rtwo", ["one", 13, "two"]],
    ["a CR before LF is the break's", "one\r\ntwo\r", ["one\r\ntwo\r"]],
    ["line and paragraph separators", "a\u2028b\u2029", ["a", 0x2028, "b", 0x2029]],
    ["control characters but tab and LF", "\u0000\t\n\u001f\ufeff", [0, "\t\n", 0x1f, 0xfeff]],
  ])("%s", (_name, text, pieces) => {
    expect(markedPieces(text).map((p) => ("text" in p ? p.text : p.mark))).toEqual(pieces);
  });
});
