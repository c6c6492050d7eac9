// What the pages draw of a prompt, bounded whatever the prompt holds: a card's or a palette row's
// start of the content and first tags, and the longest text a field or a preview holds whole.
// Only the bounded part is looked at, so a prompt of megabytes or of thousands of tags costs a
// row no more than an ordinary one.

// Enough for three lines of the widest card in the narrowest letters.
export const EXCERPT_LIMIT = 1000;
export const TAG_CHIP_LIMIT = 8;
// Laying out a text field or a preview of this many characters takes about a quarter of a second
// on a busy machine, and grows with the text: ten megabytes keep the window busy for seconds.
export const WHOLE_TEXT_LIMIT = 200_000;

const isHighSurrogate = (unit: number) => unit >= 0xd800 && unit <= 0xdbff;

// The text's first `limit` UTF-16 units, one fewer where the cut would split a surrogate pair.
export function textHead(text: string, limit: number): string {
  if (text.length <= limit) return text;
  return text.slice(0, isHighSurrogate(text.charCodeAt(limit - 1)) ? limit - 1 : limit);
}

// The content's start with each run of blanks made one space, and "…" where the content goes on.
export function contentExcerpt(content: string, limit = EXCERPT_LIMIT): string {
  if (content.length <= limit) return content.replace(/\s+/g, " ");
  return `${textHead(content, limit).replace(/\s+/g, " ").trimEnd()}…`;
}

// The first `limit` tags, and how many more there are.
export function shownTags(tags: readonly string[], limit = TAG_CHIP_LIMIT): { shown: readonly string[]; more: number } {
  return tags.length <= limit ? { shown: tags, more: 0 } : { shown: tags.slice(0, limit), more: tags.length - limit };
}

export const moreTagsLabel = (more: number) => `+${more} more`;
export const moreTagsTitle = (more: number) => `${more} more ${more === 1 ? "tag" : "tags"}`;
