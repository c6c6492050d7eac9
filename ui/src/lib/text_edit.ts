// An edit as a text field reports it, carried over to the text it stands for. A text area holds
// its text with every line break as one LF (its value turns CR LF and a lone CR into LF), so the
// text it gives back is not the one it was given; carried over, only the stretch the user changed
// is new and every other line break stays as it was.

// The lengths of the start and the end that `before` and `after` share, not overlapping.
export function sharedEnds(before: string, after: string): [number, number] {
  const most = Math.min(before.length, after.length);
  let head = 0;
  while (head < most && before.charCodeAt(head) === after.charCodeAt(head)) head++;
  let tail = 0;
  while (tail < most - head && before.charCodeAt(before.length - 1 - tail) === after.charCodeAt(after.length - 1 - tail)) tail++;
  return [head, tail];
}

// `text` as a text area holds it.
export function fieldText(text: string): string {
  return text.includes("\r") ? text.replace(/\r\n?/g, "\n") : text;
}

// The position in `text` that is `units` field units after `start` (a CR LF is one unit there).
function advance(text: string, start: number, units: number): number {
  let position = start;
  for (let unit = 0; unit < units; unit++) position += text.startsWith("\r\n", position) ? 2 : 1;
  return position;
}

// `text` after its field went from `before` (`fieldText(text)`) to `after`.
export function editedText(text: string, before: string, after: string): string {
  if (text === before) return after;
  const [head, tail] = sharedEnds(before, after);
  const from = advance(text, 0, head);
  const to = advance(text, from, before.length - tail - head);
  return text.slice(0, from) + after.slice(head, after.length - tail) + text.slice(to);
}
