import { describe, expect, it } from "vitest";

import { testPrompt } from "../test/prompts";
import { prepareSearch, searchIn } from "./search_text";

// What the search has always meant: the lower-cased text contains the needle.
const reference = (text: string, needle: string) => text.toLowerCase().includes(needle);

// Texts whose lower-casing is not plain ASCII: Latin-1, signs that lower-case to ASCII or Latin-1
// letters, "İ" (two units), final and other sigma, "ẞ", surrogate pairs with and without case,
// lone surrogates, scripts with and without case.
const TEXTS = [
  "Plain ASCII Text",
  "ÀÉÎÕÜ àéîõü ß ÿ µ × ÷",
  "\u212a\u212b \u2126 Kelvin",
  "İstanbul DİL i\u0307",
  "ΟΔΟΣ ΟΔΟΣ. Σ ΑΣΑ σς",
  "ΣΑΣΑ 😀",
  "STRASSE STRAẞE straße",
  "😀 Smile 😀",
  "\ud801\udc00\ud801\udc28 Deseret",
  "lone \ud800 and \udc00 halves",
  "ПРИВЕТ мир Ёлка",
  "漢字かな カナ",
  "ıI dotless",
  "",
];

// Every piece of each lower-cased text must be found, and these must be judged as the reference
// judges them: cased forms the folding must not confuse, halves of pairs, expansions.
const EXTRA_NEEDLES = ["i", "i\u0307", "ı", "k", "å", "ω", "σ", "ς", "ss", "ß", "ẞ", "µ", "μ", "ÿ", "ё", "\ud801", "\udc28", "😀", "a", "zz", "Σ", "İ", "A"];

function needlesOf(text: string): string[] {
  const lowered = text.toLowerCase();
  const pieces = new Set<string>(EXTRA_NEEDLES);
  for (let start = 0; start < lowered.length; start++) {
    for (let end = start + 1; end <= Math.min(lowered.length, start + 4); end++) pieces.add(lowered.slice(start, end));
  }
  return [...pieces];
}

describe("searchIn", () => {
  it("judges every field as the lower-cased text would, over odd case mappings", () => {
    const misjudged: string[] = [];
    for (const text of TEXTS) {
      for (const needle of needlesOf(text)) {
        for (const field of ["title", "content", "tag"] as const) {
          const p = testPrompt("x", { title: field === "title" ? text : "-", content: field === "content" ? text : "-", tags: field === "tag" ? ["-", text] : [] });
          // Alone, and in a list beside a prompt with none of the odd units.
          for (const list of [[p], [testPrompt("y", { title: "-", content: "-" }), p]]) {
            const expected = reference(text, needle) || reference("-", needle);
            if (searchIn(list, needle)(p) !== expected) misjudged.push(`${field} ${JSON.stringify(text)} / ${JSON.stringify(needle)}`);
          }
        }
      }
    }
    expect(misjudged).toEqual([]);
  });

  it("answers the same for a prepared list, and an empty needle matches all", () => {
    const prompts = TEXTS.map((text, i) => testPrompt(String(i), { title: text, content: text.toUpperCase(), tags: [text] }));
    const judged = (list: typeof prompts) => list.map((p) => needlesOf(p.title).map((n) => searchIn(list, n)(p)));
    const expected = prompts.map((p) => needlesOf(p.title).map((n) => [p.title, p.content, ...p.tags].some((t) => reference(t, n))));
    const prepared = prompts.map((p) => ({ ...p }));
    prepareSearch(prepared);
    expect([judged(prompts), judged(prepared)]).toEqual([expected, expected]);
    expect(prompts.every(searchIn(prompts, ""))).toBe(true);
  });

  it("finds a needle that needs the whole text lower-cased at once", () => {
    // "ΟΔΟΣ" lower-cases to "οδος" (final sigma), which folding each unit alone would not give.
    const p = testPrompt("g", { content: "ΟΔΟΣ" });
    expect(["οδος", "οδοσ"].map((n) => searchIn([p], n)(p))).toEqual([true, false]);
    const dotted = testPrompt("t", { title: "İ" });
    expect(["i\u0307", "i", "İ"].map((n) => searchIn([dotted], n)(dotted))).toEqual([true, true, false]);
  });
});
