// The browser preview's prompt library: whole lists kept as JSON in local storage, with the
// native rules the pages can see (a version per replaced title or content, at most 50 versions,
// version numbers never reused, sorted derived tag and category lists). Every operation runs
// without waiting, so operations of one page never interleave.
import { SAMPLE_PROMPTS } from "./sample_prompts";
import type { CreatePromptRequest, Prompt, PromptVersion, UpdatePromptRequest } from "./types";

export const webStorageKeys = {
  prompts: "qv_web_prompts",
  tags: "qv_web_tags",
  categories: "qv_web_categories",
  versions: "qv_web_versions",
  versionSeq: "qv_web_version_seq",
} as const;

export interface WebVersionSeq {
  id: number;
  byPrompt: Record<string, number>;
}

const MAX_VERSIONS = 50;
const ID_CHARS = "abcdefghijklmnopqrstuvwxyz0123456789";

function storage(): Storage | undefined {
  return typeof window === "undefined" ? undefined : window.localStorage;
}

export function webRead<T>(key: string, fallback: T): T {
  try {
    const text = storage()?.getItem(key);
    if (text === null || text === undefined || text === "") return fallback;
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
}

export function webWrite(key: string, value: unknown): void {
  try {
    storage()?.setItem(key, JSON.stringify(value));
  } catch {
    // Storage full or unavailable: the operation still answers as if it had been written.
  }
}

export function makeId(length = 8): string {
  let id = "";
  for (let i = 0; i < length; i++) id += ID_CHARS[Math.floor(Math.random() * ID_CHARS.length)];
  return id;
}

const now = () => new Date().toISOString();
const byCodeUnits = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

export function computeTagsAndCategories(prompts: Prompt[]): { tags: string[]; categories: string[] } {
  const tags = new Set<string>();
  const categories = new Set<string>();
  for (const prompt of prompts) {
    for (const tag of prompt.tags ?? []) if (tag) tags.add(tag);
    if (prompt.category) categories.add(prompt.category);
  }
  return { tags: [...tags].sort(byCodeUnits), categories: [...categories].sort(byCodeUnits) };
}

const readPrompts = () => webRead<Prompt[]>(webStorageKeys.prompts, []);
export const webReadVersions = () =>
  webRead<Record<string, PromptVersion[]>>(webStorageKeys.versions, {});
export const webReadVersionSeq = () =>
  webRead<WebVersionSeq>(webStorageKeys.versionSeq, { id: 0, byPrompt: {} });

export function ensureWebDerivedLists(): void {
  const { tags, categories } = computeTagsAndCategories(readPrompts());
  webWrite(webStorageKeys.tags, tags);
  webWrite(webStorageKeys.categories, categories);
}

// A prompt record with the preview's key order; no category key when there is none.
function record(fields: Omit<Prompt, "category"> & { category?: string | null }): Prompt {
  const out: Record<string, unknown> = { id: fields.id, title: fields.title, content: fields.content };
  if (fields.category !== undefined && fields.category !== null) out.category = fields.category;
  Object.assign(out, {
    tags: fields.tags,
    favorite: fields.favorite,
    usage_count: fields.usage_count,
    created_at: fields.created_at,
    updated_at: fields.updated_at,
  });
  return out as unknown as Prompt;
}

export function webSnapshotVersion(prompt: Prompt): void {
  const versions = webReadVersions();
  const list = versions[prompt.id] ?? [];
  const seq = webReadVersionSeq();
  const highest = (pick: (v: PromptVersion) => number) => list.reduce((m, v) => Math.max(m, pick(v)), 0);
  seq.id = Math.max(seq.id, highest((v) => v.id)) + 1;
  seq.byPrompt = seq.byPrompt ?? {};
  seq.byPrompt[prompt.id] = Math.max(seq.byPrompt[prompt.id] ?? 0, highest((v) => v.version_number)) + 1;
  webWrite(webStorageKeys.versionSeq, seq);
  const version: Record<string, unknown> = {
    id: seq.id,
    prompt_id: prompt.id,
    version_number: seq.byPrompt[prompt.id],
    title: prompt.title,
    content: prompt.content,
  };
  if (prompt.category !== undefined && prompt.category !== null) version.category = prompt.category;
  version.tags = prompt.tags ?? [];
  version.created_at = prompt.updated_at;
  list.push(version as unknown as PromptVersion);
  versions[prompt.id] = list.slice(-MAX_VERSIONS);
  webWrite(webStorageKeys.versions, versions);
}

export function matchesRestoredState(prompt: Prompt, version: PromptVersion): boolean {
  const a = [...(prompt.tags ?? [])].sort();
  const b = [...(version.tags ?? [])].sort();
  return (
    prompt.title === version.title &&
    prompt.content === version.content &&
    (prompt.category ?? null) === (version.category ?? null) &&
    a.length === b.length &&
    a.every((tag, i) => tag === b[i])
  );
}

function findPrompt(prompts: Prompt[], id: string): number {
  const index = prompts.findIndex((p) => p.id === id);
  if (index < 0) throw new Error("Prompt not found");
  return index;
}

function replaceAt(prompts: Prompt[], index: number, next: Prompt): Prompt {
  prompts[index] = next;
  webWrite(webStorageKeys.prompts, prompts);
  ensureWebDerivedLists();
  return next;
}

export function generateWebCuratedTestData(): Prompt[] {
  const time = now();
  return SAMPLE_PROMPTS.map(([title, category, tags, content]) =>
    record({
      id: `web-${makeId(10)}`,
      title,
      content,
      category,
      tags: tags.split(", "),
      favorite: false,
      usage_count: 0,
      created_at: time,
      updated_at: time,
    }),
  );
}

// The preview answers of the command client's methods.
export const WebPreviewStore = {
  listPrompts: (): Prompt[] => readPrompts(),

  countPrompts: (): number => readPrompts().length,

  listPromptsPaginated(limit?: number, offset?: number): Prompt[] {
    const from = offset || 0;
    return readPrompts().slice(from, from + (limit || 20));
  },

  searchPrompts(query?: string): Prompt[] {
    const needle = (query ?? "").toLowerCase().trim();
    const prompts = readPrompts();
    if (!needle) return prompts;
    return prompts.filter(
      (p) =>
        p.title.toLowerCase().includes(needle) ||
        p.content.toLowerCase().includes(needle) ||
        (p.category ?? "").toLowerCase().includes(needle) ||
        (p.tags ?? []).some((tag) => tag.toLowerCase().includes(needle)),
    );
  },

  getAllTags(): string[] {
    ensureWebDerivedLists();
    return webRead<string[]>(webStorageKeys.tags, []);
  },

  getAllCategories(): string[] {
    ensureWebDerivedLists();
    return webRead<string[]>(webStorageKeys.categories, []);
  },

  createPrompt(request: CreatePromptRequest): Prompt {
    const prompts = readPrompts();
    const time = now();
    const created = record({
      id: `web-${makeId(10)}`,
      title: request.title,
      content: request.content,
      category: request.category,
      tags: request.tags ?? [],
      favorite: false,
      usage_count: 0,
      created_at: time,
      updated_at: time,
    });
    prompts.push(created);
    webWrite(webStorageKeys.prompts, prompts);
    ensureWebDerivedLists();
    return created;
  },

  updatePrompt(id: string, request: UpdatePromptRequest): Prompt {
    const prompts = readPrompts();
    const index = findPrompt(prompts, id);
    const stored = prompts[index];
    const titleChanged = request.title !== undefined && request.title !== stored.title;
    const contentChanged = request.content !== undefined && request.content !== stored.content;
    if (titleChanged || contentChanged) webSnapshotVersion(stored);
    const merged = { ...stored, ...request } as Prompt;
    return replaceAt(
      prompts,
      index,
      record({
        ...merged,
        category: "category" in request ? request.category : stored.category,
        tags: request.tags ?? stored.tags,
        updated_at: now(),
      }),
    );
  },

  deletePrompt(id: string): void {
    webWrite(
      webStorageKeys.prompts,
      readPrompts().filter((p) => p.id !== id),
    );
    const versions = webReadVersions();
    if (id in versions) {
      delete versions[id];
      webWrite(webStorageKeys.versions, versions);
    }
    const seq = webReadVersionSeq();
    if (seq.byPrompt && id in seq.byPrompt) {
      delete seq.byPrompt[id];
      webWrite(webStorageKeys.versionSeq, seq);
    }
    ensureWebDerivedLists();
  },

  toggleFavorite(id: string): boolean {
    const prompts = readPrompts();
    const index = findPrompt(prompts, id);
    const favorite = !prompts[index].favorite;
    prompts[index] = { ...prompts[index], favorite, updated_at: now() };
    webWrite(webStorageKeys.prompts, prompts);
    return favorite;
  },

  listPromptVersions(promptId: string): PromptVersion[] {
    return [...(webReadVersions()[promptId] ?? [])].sort((a, b) => b.version_number - a.version_number);
  },

  restorePromptVersion(promptId: string, versionId: number): Prompt {
    const prompts = readPrompts();
    const index = findPrompt(prompts, promptId);
    const version = (webReadVersions()[promptId] ?? []).find((v) => v.id === versionId);
    if (!version) throw new Error("Version not found");
    const current = prompts[index];
    if (!matchesRestoredState(current, version)) webSnapshotVersion(current);
    return replaceAt(
      prompts,
      index,
      record({
        ...current,
        title: version.title,
        content: version.content,
        category: version.category,
        tags: version.tags ?? [],
        updated_at: now(),
      }),
    );
  },

  deletePromptVersion(versionId: number): void {
    const versions = webReadVersions();
    for (const id of Object.keys(versions)) versions[id] = versions[id].filter((v) => v.id !== versionId);
    webWrite(webStorageKeys.versions, versions);
  },

  addTestData(): string {
    const prompts = generateWebCuratedTestData();
    webWrite(webStorageKeys.prompts, prompts);
    ensureWebDerivedLists();
    return `Successfully added ${prompts.length} test prompts to the database (web preview)`;
  },

  deleteAllPrompts(): string {
    webWrite(webStorageKeys.prompts, []);
    webWrite(webStorageKeys.tags, []);
    webWrite(webStorageKeys.categories, []);
    return "Deleted all prompts (web preview)";
  },

  exportPromptsJson: (): string => JSON.stringify(readPrompts(), null, 2),
};
