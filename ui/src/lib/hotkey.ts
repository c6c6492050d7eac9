// The hotkeys the settings dialog can record: key names to Windows virtual-key codes, the keys
// platform/x11/virtual_keys.cpp can grab (shell/contract.test.ts compares the two).
import type { HotkeySpec } from "./types";

export const DEFAULT_HOTKEY: HotkeySpec = { ctrl: true, shift: true, alt: false, vk: 32 };

const letters = Object.fromEntries([..."ABCDEFGHIJKLMNOPQRSTUVWXYZ"].map((c) => [c, c.charCodeAt(0)]));
const digits = Object.fromEntries([..."0123456789"].map((c) => [c, c.charCodeAt(0)]));
const functionKeys = Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, 112 + i]));

export const KEY_TO_VK: Record<string, number> = {
  ...functionKeys,
  ...letters,
  ...digits,
  Space: 32,
  Enter: 13,
  Tab: 9,
  Escape: 27,
  Insert: 45,
  Delete: 46,
  Home: 36,
  End: 35,
  PageUp: 33,
  PageDown: 34,
};

// A global hotkey takes its keys from every application, so it needs Ctrl or Alt; a function key
// may stand alone or with Shift. The native side refuses anything else with the same words.
export const HOTKEY_RULE_TEXT = "A global hotkey needs Ctrl or Alt; only F1-F24 may be used alone or with Shift";
const VK_F1 = 112;
const VK_F24 = 135;

export function followsHotkeyRule(spec: HotkeySpec): boolean {
  return spec.ctrl || spec.alt || (spec.vk >= VK_F1 && spec.vk <= VK_F24);
}

const MODIFIER_KEYS = new Set(["Control", "Shift", "Alt", "Meta"]);

export function isModifierKey(key: string): boolean {
  return MODIFIER_KEYS.has(key);
}

// The table's name for a keyboard event's key value.
export function keyName(key: string): string {
  if (key === " ") return "Space";
  return key.length === 1 ? key.toUpperCase() : key;
}

const LETTER = /^\p{L}$/u;
const LATIN_LETTER = /^[a-z]$/i;
const POSITION = /^(?:Key([A-Z])|Digit([0-9]))$/;

// The table's name for the key a press comes from. A letter of another alphabet (a Cyrillic
// layout active) is the Latin letter or digit a US keyboard has on that key: the native side finds
// the hotkey's key the same way, whichever layout is active when it is pressed. Any other key is
// named by what it produces.
export function recordedKeyName(event: Pick<KeyboardEvent, "key" | "code">): string {
  if (LETTER.test(event.key) && !LATIN_LETTER.test(event.key)) {
    const position = POSITION.exec(event.code);
    if (position) return position[1] ?? position[2];
  }
  return keyName(event.key);
}

export function formatHotkey(spec: HotkeySpec): string {
  const name = Object.keys(KEY_TO_VK).find((k) => KEY_TO_VK[k] === spec.vk) ?? `VK_${spec.vk.toString(16).toUpperCase()}`;
  return [spec.ctrl && "Ctrl", spec.shift && "Shift", spec.alt && "Alt", name].filter(Boolean).join(" + ");
}
