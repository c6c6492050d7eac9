// The version history's comparison of a version with the saved prompt, line by line, bounded: it
// is given up where a text is too long to draw whole or the two differ in too many lines, since
// its cost grows with the square of the lines added and removed.
import { diffLines, type ChangeObject } from "diff";

import { WHOLE_TEXT_LIMIT } from "./excerpt";

// About a quarter of a second of comparing on a busy machine.
export const COMPARE_EDIT_LIMIT = 500;

// The parts from `before` to `after`, or null where the comparison is given up.
export function compareLines(before: string, after: string): ChangeObject<string>[] | null {
  if (before.length > WHOLE_TEXT_LIMIT || after.length > WHOLE_TEXT_LIMIT) return null;
  return diffLines(before, after, { maxEditLength: COMPARE_EDIT_LIMIT }) ?? null;
}
