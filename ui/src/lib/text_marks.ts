// The characters of a user's text that are drawn as a mark rather than as nothing (or as a line
// break the text does not have): control characters but tab and line feed, the Unicode line and
// paragraph separators, a byte-order mark, and a CR that does not end its line (a CR before a line
// break is part of that break). The editor and the previews mark the same characters alike.
export const MARKED_CHARACTERS = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f\u2028\u2029\ufeff]|\r(?!\n|$)/gu;

export const MARK_GLYPH = "\u2022";

const NAMES: Record<number, string> = {
  0x00: "null",
  0x07: "bell",
  0x08: "backspace",
  0x0b: "vertical tab",
  0x0c: "form feed",
  0x0d: "carriage return",
  0x1b: "escape",
  0x2028: "line separator",
  0x2029: "paragraph separator",
  0xfeff: "zero width no-break space",
};

// The name a mark carries as its tooltip and accessible name.
export function markName(code: number): string {
  return NAMES[code] ?? `U+${code.toString(16).toUpperCase().padStart(4, "0")}`;
}

export type TextPiece = { text: string } | { mark: number };

// `text` cut into runs of plain text and the marked characters between them.
export function markedPieces(text: string): TextPiece[] {
  const pieces: TextPiece[] = [];
  let from = 0;
  for (const found of text.matchAll(MARKED_CHARACTERS)) {
    if (found.index > from) pieces.push({ text: text.slice(from, found.index) });
    pieces.push({ mark: found[0].codePointAt(0)! });
    from = found.index + found[0].length;
  }
  if (from < text.length) pieces.push({ text: text.slice(from) });
  return pieces;
}
