// The pages' side of the contract against the native tables it copies, read from their sources.
import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

import { KEY_TO_VK } from "../lib/hotkey";
import { COMMANDS, EVENTS, PAGE_EVENTS, UNANSWERED_COMMANDS } from "./contract";

const source = (path: string) => readFileSync(new URL(`../../../${path}`, import.meta.url), "utf8");

// The dispatcher's rows, {"name", [](const Call& c) { run(c, handler, Kind{"key"}, ...); }}: each
// row's name and the keys its parameter kinds read, in order.
function nativeCommands(): Record<string, string[]> {
  const text = source("app/commands/dispatcher.cpp");
  const table = text.slice(text.indexOf("kCommands{{"), text.indexOf("}};", text.indexOf("kCommands{{")));
  const rows = [...table.matchAll(/\{"(\w+)",\s*\[\]\(const Call& c\)/g)];
  expect(rows.length).toBeGreaterThan(0);
  return Object.fromEntries(
    rows.map((row, i) => {
      const body = table.slice(row.index + row[0].length, rows[i + 1]?.index ?? table.length);
      return [row[1], [...body.matchAll(/\{"(\w+)"/g)].map((key) => key[1])];
    }),
  );
}

function nativeEvents(): string[] {
  return [...source("config/events.h").matchAll(/std::string_view k\w+ = "([^"]+)";/g)].map((m) => m[1]);
}

// The virtual-key codes the X11 backend can grab: digits, letters and the named keys.
function nativeKeyCodes(): number[] {
  const text = source("platform/x11/virtual_keys.cpp");
  const ranges = [...text.matchAll(/vk >= '(.)' && vk <= '(.)'/g)];
  expect(ranges.map((r) => r[1] + r[2])).toEqual(["09", "AZ"]);
  const codes = ranges.flatMap(([, from, to]) =>
    Array.from({ length: to.charCodeAt(0) - from.charCodeAt(0) + 1 }, (_, i) => from.charCodeAt(0) + i),
  );
  const named = [...text.matchAll(/\{(0x[0-9A-Fa-f]+), XK_\w+\}/g)].map((m) => Number(m[1]));
  expect(named.length).toBeGreaterThan(0);
  return [...codes, ...named];
}

const sorted = (values: number[]) => [...values].sort((a, b) => a - b);

describe("the contract with the native side", () => {
  it("names every command of the dispatcher, with the keys it reads, and no other", () => {
    expect(COMMANDS).toEqual(nativeCommands());
  });

  it("names no dispatcher command among the unanswered ones", () => {
    const native = Object.keys(nativeCommands());
    expect(UNANSWERED_COMMANDS.filter((name) => native.includes(name))).toEqual([]);
  });

  it("names every event the native side sends, and no other", () => {
    expect(Object.values(EVENTS).sort()).toEqual(nativeEvents().sort());
    expect(nativeEvents()).not.toContain(PAGE_EVENTS.themeChanged);
  });

  it("records exactly the keys the X11 backend can grab, each under one name", () => {
    expect(sorted(Object.values(KEY_TO_VK))).toEqual(sorted(nativeKeyCodes()));
  });
});
