import { describe, expect, it } from "vitest";

import { testPrompt as prompt } from "../test/prompts";
import { matchPrompts, scrollDelta, shortContent, visibleCount } from "./palette_list";

const LIBRARY = [
  prompt("a", { title: "Email Composer", content: "Write a polite reply", tags: ["Work"], favorite: true }),
  prompt("b", { title: "Code Reviewer", content: "Review this diff", category: "Email", tags: [] }),
  prompt("c", { title: "Notes", content: "say it with care", tags: ["mail merge"] }),
  prompt("d", { title: "Écrire", content: "", tags: [] }),
];
const ids = (query: string, favoritesOnly = false) =>
  matchPrompts(LIBRARY, query, favoritesOnly).map((p) => p.id);

describe("matchPrompts", () => {
  it.each([
    ["", false, ["a", "b", "c", "d"]],
    ["   ", false, ["a", "b", "c", "d"]],
    ["   ", true, ["a"]],
    ["", true, ["a"]],
    ["EMAIL", false, ["a"]], // title in any case; b's category "Email" is not searched
    ["review", false, ["b"]], // content
    ["mail", false, ["a", "c"]], // title and a tag
    ["work", false, ["a"]], // tag in any case
    ["composer ", false, []], // the trailing blank is kept, and no text has "composer "
    [" reply", false, ["a"]],
    ["écr", false, ["d"]],
    ["review", true, []],
    ["zzz", false, []],
  ])("query %j, favourites only %s", (query, favoritesOnly, expected) => {
    expect(ids(query, favoritesOnly)).toEqual(expected);
  });
});

describe("shortContent", () => {
  it.each([
    ["x".repeat(100), "x".repeat(100)],
    ["x".repeat(101), `${"x".repeat(100)}...`],
    // Counted in UTF-16 code units: 50 emoji are 100 units and show whole.
    ["😀".repeat(50), "😀".repeat(50)],
    ["", ""],
  ])("%#", (content, shown) => {
    expect(shortContent(content)).toBe(shown);
  });
});

describe("visibleCount", () => {
  it.each([
    [0, 0, 0],
    [50, 0, 50],
    [50, 3, 50],
    [51, 0, 50],
    [51, 1, 51],
    [175, 1, 100],
    [175, 2, 150],
    [175, 3, 175],
    [175, 9, 175],
  ])("%i items on page %i show %i", (total, page, shown) => {
    expect(visibleCount(total, page, 50, 50)).toBe(shown);
  });
});

describe("scrollDelta", () => {
  const list = { top: 100, bottom: 400, height: 300 };
  it.each([
    ["well inside", { top: 200, bottom: 250, height: 50 }, 0],
    ["too close to the bottom: a row's height stays free below", { top: 320, bottom: 370, height: 50 }, 20],
    ["a short row keeps 24 px below", { top: 360, bottom: 380, height: 20 }, 4],
    ["just above the top margin", { top: 104, bottom: 154, height: 50 }, -4],
    ["exactly at the margins", { top: 108, bottom: 350, height: 50 }, 0],
  ])("%s", (_, row, delta) => {
    expect(scrollDelta(list, row)).toBe(delta);
  });
});
