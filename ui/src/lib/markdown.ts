// The prompt editor's formatting operations on a text and its selection (UTF-16 positions).
// Each gives the new text and the selection to set once it is shown.

export interface Edit {
  text: string;
  start: number;
  end: number;
}

export function wrapSelection(text: string, start: number, end: number, marker: string): Edit {
  const selected = text.slice(start, end);
  const caret = start + 2 * marker.length + selected.length;
  return { text: text.slice(0, start) + marker + selected + marker + text.slice(end), start: caret, end: caret };
}

// The whole lines that hold the selection; a selection ending right after a line break takes
// the following line too.
function lineBlock(text: string, start: number, end: number): [number, number] {
  const from = start === 0 ? 0 : text.lastIndexOf("\n", start - 1) + 1;
  const next = text.indexOf("\n", end);
  return [from, next < 0 ? text.length : next];
}

function rewriteLines(text: string, start: number, end: number, rewrite: (line: string) => string): Edit {
  const [from, to] = lineBlock(text, start, end);
  const block = text.slice(from, to).split("\n").map((line) => (line.trim() === "" ? "" : rewrite(line))).join("\n");
  return { text: text.slice(0, from) + block + text.slice(to), start: from, end: from + block.length };
}

export function applyHeading(text: string, start: number, end: number, level: 1 | 2): Edit {
  const marks = "#".repeat(level);
  return rewriteLines(text, start, end, (line) => {
    const rest = line.startsWith("#") ? line.replace(/^#+\s*/, "") : line;
    return rest ? `${marks} ${rest}` : `${marks} ${line}`;
  });
}

export function applyBulletList(text: string, start: number, end: number): Edit {
  return rewriteLines(text, start, end, (line) => (line.startsWith("- ") ? line : `- ${line}`));
}

export function insertLink(text: string, start: number, end: number): Edit {
  const label = text.slice(start, end) || "link text";
  const at = start + label.length + 3;
  return { text: `${text.slice(0, start)}[${label}](https://)${text.slice(end)}`, start: at, end: at + 8 };
}

export function insertCode(text: string, start: number, end: number): Edit {
  const selected = text.slice(start, end);
  if (!selected.includes("\n")) return wrapSelection(text, start, end, "`");
  return {
    text: `${text.slice(0, start)}\`\`\`\n${selected}\n\`\`\`${text.slice(end)}`,
    start: start + 4,
    end: start + 4 + selected.length,
  };
}
