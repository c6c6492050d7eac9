import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installFakeBridge, removeFakeBridge } from "../shell/fake_bridge";
import { installWindow, removeWindow } from "../test/browser_globals";
import { exportFileName } from "./download";
import { DEFAULT_HOTKEY, followsHotkeyRule, formatHotkey, KEY_TO_VK, keyName, recordedKeyName } from "./hotkey";
import { WHOLE_TEXT_LIMIT } from "./excerpt";
import { formatRelativeTime } from "./relative_time";
import { COMPARE_EDIT_LIMIT, compareLines } from "./version_compare";

describe("hotkeys", () => {
  it.each([
    [DEFAULT_HOTKEY, "Ctrl + Shift + Space"],
    [{ ctrl: true, shift: false, alt: true, vk: 75 }, "Ctrl + Alt + K"],
    [{ ctrl: true, shift: false, alt: false, vk: 192 }, "Ctrl + VK_C0"],
    [{ ctrl: false, shift: false, alt: false, vk: 116 }, "F5"],
  ])("formatHotkey(%j) is %s", (spec, text) => {
    expect(formatHotkey(spec)).toBe(text);
  });

  it.each([
    [DEFAULT_HOTKEY, true],
    [{ ctrl: false, shift: false, alt: true, vk: 65 }, true],
    [{ ctrl: false, shift: false, alt: false, vk: 112 }, true],
    [{ ctrl: false, shift: true, alt: false, vk: 135 }, true],
    [{ ctrl: false, shift: false, alt: false, vk: 65 }, false],
    [{ ctrl: false, shift: true, alt: false, vk: 65 }, false],
    [{ ctrl: false, shift: false, alt: false, vk: 32 }, false],
    [{ ctrl: false, shift: false, alt: false, vk: 111 }, false],
    [{ ctrl: false, shift: true, alt: false, vk: 136 }, false],
  ])("followsHotkeyRule(%j) is %s", (spec, allowed) => {
    expect(followsHotkeyRule(spec)).toBe(allowed);
  });

  it.each([
    [" ", "Space", 32],
    ["k", "K", 75],
    ["Tab", "Tab", 9],
    ["Escape", "Escape", 27],
    ["7", "7", 55],
    ["!", "!", undefined],
    ["ArrowUp", "ArrowUp", undefined],
    ["F13", "F13", undefined],
    ["ж", "Ж", undefined],
  ])("the key %j records as %s (%s)", (key, name, vk) => {
    expect(keyName(key)).toBe(name);
    expect(KEY_TO_VK[keyName(key)]).toBe(vk);
  });

  // A letter of another alphabet is its key's Latin letter or digit; other keys what they produce.
  it.each([
    ["л", "KeyK", 75],
    ["Л", "KeyK", 75],
    ["й", "KeyQ", 81],
    ["é", "Digit2", 50],
    ["ж", "Semicolon", undefined],
    ["z", "KeyY", 90],
    ["k", "KeyK", 75],
    ["!", "Digit1", undefined],
    ["7", "Numpad7", 55],
    ["F5", "F5", 116],
  ])("a press of %j on %s records %s", (key, code, vk) => {
    expect(KEY_TO_VK[recordedKeyName({ key, code })]).toBe(vk);
  });
});

describe("version comparison", () => {
  const lines = (n: number, mark: string) => Array.from({ length: n }, (_, i) => `${mark} ${i}`).join("\n");
  const kinds = (before: string, after: string) =>
    compareLines(before, after)?.map((part) => (part.added ? "added" : part.removed ? "removed" : "same"));

  it.each([
    ["one line changed", lines(2000, "a"), lines(2000, "a").replace("a 7\n", "b 7\n"), ["same", "removed", "added", "same"]],
    ["as many changes as it compares", lines(COMPARE_EDIT_LIMIT / 2, "a"), lines(COMPARE_EDIT_LIMIT / 2, "b"), ["removed", "added"]],
    ["one change more is given up", lines(COMPARE_EDIT_LIMIT / 2, "a"), lines(COMPARE_EDIT_LIMIT / 2 + 1, "b"), undefined],
    ["a text too long to draw is given up", "x".repeat(WHOLE_TEXT_LIMIT + 1), "x", undefined],
  ])("%s", (_name, before, after, expected) => {
    expect(kinds(before, after)).toEqual(expected);
  });
});

describe("ages and names", () => {
  const now = Date.parse("2026-07-15T12:00:00Z");
  const ago = (seconds: number) => new Date(now - seconds * 1000).toISOString();

  it.each([
    [59, "just now"],
    [-30, "just now"],
    [89, "1 min ago"],
    [90, "2 min ago"],
    [90 * 60, "2 h ago"],
    [36 * 3600, "2 d ago"],
  ])("%i s ago reads %s", (seconds, text) => {
    expect(formatRelativeTime(ago(seconds), now)).toBe(text);
  });

  it("shows the locale date from about 29.5 days and an unreadable text unchanged", () => {
    expect(formatRelativeTime(ago(29.5 * 86400), now)).toBe(new Date(ago(29.5 * 86400)).toLocaleDateString());
    expect(formatRelativeTime("yesterday", now)).toBe("yesterday");
  });

  it("names the export after the UTC date", () => {
    expect(exportFileName(new Date("2026-07-14T23:30:00Z"))).toBe("quorvinel-backup-2026-07-14.json");
  });
});

describe("usage statistics events", () => {
  let sent: { name: string; properties: unknown }[];

  async function load(items: Record<string, string>) {
    vi.resetModules();
    const storage = installWindow();
    for (const [k, v] of Object.entries(items)) storage.setItem(k, v);
    sent = [];
    vi.stubGlobal("fetch", async (_url: string, init: RequestInit) => {
      sent.push(...JSON.parse(String(init.body)).events);
      return new Response("{}", { status: 200 });
    });
    const stats = await import("./usage_stats");
    return { stats, storage };
  }

  beforeEach(() => vi.useFakeTimers({ now: Date.parse("2026-07-15T12:00:00Z") }));
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    removeFakeBridge();
    removeWindow();
  });

  const on = { qv_analytics_consent_v2: "true", qv_analytics_enabled: "true" };

  it.each([
    ["Mozilla/5.0 (Windows NT 10.0; Linux)", "windows"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X)", "macos"],
    ["Mozilla/5.0 (X11; Linux x86_64)", "linux"],
    ["", "unknown"],
  ])("detectPlatform(%j) is %s", async (agent, platform) => {
    const { stats } = await load({});
    expect(stats.detectPlatform(agent)).toBe(platform);
  });

  it.each([
    ["no heartbeat yet", undefined, true],
    ["six days ago", -6, false],
    ["eight days ago", -8, true],
    ["not a number", "soon", true],
    ["in the future", 1, false],
  ])("a heartbeat with the last one %s: sent %s", async (_name, last, expected) => {
    const stored = typeof last === "number" ? String(Date.now() + last * 86400_000) : last;
    const { stats, storage } = await load({ ...on, ...(stored === undefined ? {} : { qv_last_heartbeat: stored }) });
    installFakeBridge((cmd) => (cmd === "count_prompts" ? 7 : null));
    const start = Date.now();
    const attempt = stats.sendHeartbeatIfDue();
    await vi.advanceTimersByTimeAsync(100);
    await attempt;
    expect(sent).toEqual(expected ? [{ name: "heartbeat", properties: { promptCount: 7 }, timestamp: expect.any(Number) }] : []);
    // The time of the accepted send, after the 50 ms the queue waits.
    if (expected) expect(storage.getItem("qv_last_heartbeat")).toBe(String(start + 50));
  });

  it("skips the heartbeat when the count cannot be read, and sends nothing while off", async () => {
    const { stats } = await load(on);
    installFakeBridge(() => {
      throw "Database lock error: poisoned";
    });
    await stats.sendHeartbeatIfDue();
    const off = await load({ qv_analytics_consent_v2: "true" });
    installFakeBridge(() => 3);
    await off.stats.sendHeartbeatIfDue();
    off.stats.reportInstallIfNew();
    await vi.advanceTimersByTimeAsync(100);
    expect(sent).toEqual([]);
  });

  it("reports the installation once, marking it only when accepted", async () => {
    const { stats, storage } = await load(on);
    stats.reportInstallIfNew();
    await vi.advanceTimersByTimeAsync(100);
    expect(sent.map((e) => [e.name, e.properties])).toEqual([["app_installed", {}]]);
    expect(storage.getItem("qv_installed_reported")).toBe("true");
    stats.reportInstallIfNew();
    await vi.advanceTimersByTimeAsync(100);
    expect(sent).toHaveLength(1);
  });
});
