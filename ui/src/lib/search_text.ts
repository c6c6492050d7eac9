// Whether a prompt's title, content or a tag contains a lower-cased needle, exactly as
// `text.toLowerCase().includes(needle)` says, without keeping a lower-cased copy of every text.
// Lower-casing maps UTF-16 code units one by one except at three kinds of unit: "İ" (two units
// lower-cased), "Σ" (final or not by its neighbours) and surrogates (a pair lower-cases as one code
// point). Where it does map unit by unit, the text is matched by a pattern whose every unit is the
// class of units that fold to the needle's unit; a text with odd units whose lower-cased form
// differs from that folding keeps its lower-cased copy and is searched in it. Both pages search
// through here.
import type { Prompt } from "./types";

const MAY_FOLD_OTHERWISE = /[\u0130\u03a3\ud800-\udfff]/;
const isOdd = (unit: number) => unit === 0x130 || unit === 0x3a3 || (unit >= 0xd800 && unit <= 0xdfff);

interface Tables {
  fold: Uint16Array; // each unit as lower-casing maps it on its own
  foldedFrom: Map<number, number[]>; // the units, other than itself, that fold to a unit
}

let tables: Tables | null = null;

// Made once from the engine's own lower-casing, in slices: one call per slice of units.
function foldTables(): Tables {
  if (tables) return tables;
  const fold = new Uint16Array(0x10000);
  const foldedFrom = new Map<number, number[]>();
  const SLICE = 4096;
  for (let start = 0; start < 0x10000; start += SLICE) {
    const units: number[] = [];
    for (let unit = start; unit < start + SLICE; unit++) if (!isOdd(unit)) units.push(unit);
    const lowered = String.fromCharCode(...units).toLowerCase();
    units.forEach((unit, i) => {
      const to = lowered.charCodeAt(i);
      fold[unit] = to;
      if (to === unit) return;
      const from = foldedFrom.get(to);
      if (from) from.push(unit);
      else foldedFrom.set(to, [unit]);
    });
  }
  // Texts holding odd units are folded this way only where that gives their lower-cased form.
  for (let unit = 0xd800; unit <= 0xdfff; unit++) fold[unit] = unit;
  fold[0x130] = 0x130;
  fold[0x3a3] = 0x3c3; // "Σ" on its own
  foldedFrom.set(0x3c3, [...(foldedFrom.get(0x3c3) ?? []), 0x3a3]);
  tables = { fold, foldedFrom };
  return tables;
}

const escaped = (unit: number) => `\\u${unit.toString(16).padStart(4, "0")}`;

// The units that fold to a needle's unit.
function unitsFoldingTo(unit: number): number[] {
  const { fold, foldedFrom } = foldTables();
  const units = [...(foldedFrom.get(unit) ?? [])];
  if (fold[unit] === unit) units.push(unit);
  return units;
}

// The needle as a test of texts that lower-case unit by unit: each needle unit stands for the
// units that fold to it. Null when some needle unit has none, so no such text can contain it. A
// needle of one unit (the first keystroke) is looked for unit by unit, faster than a pattern.
function needleTest(needle: string): ((text: string) => boolean) | null {
  const classes: number[][] = [];
  for (let i = 0; i < needle.length; i++) {
    const units = unitsFoldingTo(needle.charCodeAt(i));
    if (units.length === 0) return null;
    classes.push(units);
  }
  if (classes.length === 1 && classes[0].length <= 2) {
    const [a, b] = classes[0].map((unit) => String.fromCharCode(unit));
    return b === undefined ? (text) => text.includes(a) : (text) => text.includes(a) || text.includes(b);
  }
  const pattern = new RegExp(classes.map((units) => (units.length === 1 ? escaped(units[0]) : `[${units.map(escaped).join("")}]`)).join(""));
  return (text) => pattern.test(text);
}

let lastNeedle: string | null = null;
let lastTest: ((text: string) => boolean) | null = null;

function testFor(needle: string): ((text: string) => boolean) | null {
  if (needle !== lastNeedle) {
    lastTest = needleTest(needle);
    lastNeedle = needle;
  }
  return lastTest;
}

function foldUnits(text: string): string {
  const { fold } = foldTables();
  let out = "";
  for (let i = 0; i < text.length; i++) out += String.fromCharCode(fold[text.charCodeAt(i)]);
  return out;
}

// The lower-cased copy of a text with odd units, or null where folding unit by unit gives the same.
function loweredIfOther(text: string): string | null {
  if (!MAY_FOLD_OTHERWISE.test(text)) return null;
  const lowered = text.toLowerCase();
  return lowered === foldUnits(text) ? null : lowered;
}

interface Lowered {
  title: string | null;
  content: string | null;
  tags: (string | null)[];
}

// For each list searched, the copies of its prompts that need one: found in one pass over the list
// when it is first searched, so a keystroke only compares. A reload brings a new list, and the
// entry of the old one goes with it.
const copiesOf = new WeakMap<Prompt[], Map<Prompt, Lowered>>();

const hasOddUnits = (p: Prompt) =>
  MAY_FOLD_OTHERWISE.test(p.title) ||
  MAY_FOLD_OTHERWISE.test(p.content) ||
  (p.tags ?? []).some((tag) => MAY_FOLD_OTHERWISE.test(tag));

function copies(prompts: Prompt[]): Map<Prompt, Lowered> {
  let found = copiesOf.get(prompts);
  if (!found) {
    found = new Map();
    for (const p of prompts) {
      if (!hasOddUnits(p)) continue;
      const entry = { title: loweredIfOther(p.title), content: loweredIfOther(p.content), tags: (p.tags ?? []).map(loweredIfOther) };
      if (entry.title !== null || entry.content !== null || entry.tags.some((t) => t !== null)) found.set(p, entry);
    }
    copiesOf.set(prompts, found);
  }
  return found;
}

// A test of whether a prompt of `prompts` has `needle` (already lower-cased) in its title, its
// content or a tag. An empty needle is in every prompt.
export function searchIn(prompts: Prompt[], needle: string): (p: Prompt) => boolean {
  if (needle === "") return () => true;
  const test = testFor(needle);
  const kept = copies(prompts);
  if (test === null && kept.size === 0) return () => false;
  const has = test ?? (() => false);
  const contains = (text: string, copy: string | null | undefined) =>
    copy !== null && copy !== undefined ? copy.includes(needle) : has(text);
  // Most prompts have no copies: their texts are tested as they are.
  const plain = (p: Prompt) => {
    if (has(p.title) || has(p.content)) return true;
    for (const tag of p.tags ?? []) if (has(tag)) return true;
    return false;
  };
  if (kept.size === 0) return plain;
  return (p) => {
    const entry = kept.get(p);
    if (entry === undefined) return plain(p);
    return (
      contains(p.title, entry.title) ||
      contains(p.content, entry.content) ||
      (p.tags ?? []).some((tag, i) => contains(tag, entry.tags[i]))
    );
  };
}

// Makes the folding tables and finds the copies a list needs, ahead of its first keystroke.
export function prepareSearch(prompts: Prompt[]): void {
  foldTables();
  copies(prompts);
}
