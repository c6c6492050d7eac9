import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { installWindow, removeWindow, type MemoryStorage } from "../test/browser_globals";
import { WebPreviewStore as W, webRead, webStorageKeys } from "./web_preview_store";

let storage: MemoryStorage;
beforeEach(() => {
  storage = installWindow();
  vi.useFakeTimers({ now: new Date("2026-01-02T03:04:05.678Z") });
});
afterEach(() => {
  vi.useRealTimers();
  removeWindow();
});

const tick = () => vi.advanceTimersByTime(1000);
const numbers = (id: string) => W.listPromptVersions(id).map((v) => v.version_number);

describe("records", () => {
  it("creates with the preview's key order; no category key when there is none", () => {
    const bare = W.createPrompt({ title: "", content: "c", tags: undefined as unknown as string[] });
    expect(Object.keys(bare)).toEqual(["id", "title", "content", "tags", "favorite", "usage_count", "created_at", "updated_at"]);
    expect(bare).toMatchObject({ tags: [], favorite: false, usage_count: 0, created_at: "2026-01-02T03:04:05.678Z" });
    const full = W.createPrompt({ title: "t", content: "c", category: "Cat", tags: ["b", "", "a"] });
    expect(Object.keys(full)[3]).toBe("category");
    expect(webRead(webStorageKeys.tags, null)).toEqual(["a", "b"]);
    expect(webRead(webStorageKeys.categories, null)).toEqual(["Cat"]);
  });

  it("keeps creation order in lists; an update keeps the place and the key order", () => {
    const a = W.createPrompt({ title: "a", content: "1", tags: [] });
    const b = W.createPrompt({ title: "b", content: "2", tags: [] });
    tick();
    const updated = W.updatePrompt(a.id, { category: "New", tags: ["x"] });
    expect(Object.keys(updated)).toEqual(Object.keys(W.createPrompt({ title: "", content: "", category: "c", tags: [] })));
    expect(W.listPrompts().map((p) => p.id).slice(0, 2)).toEqual([a.id, b.id]);
    expect(updated.updated_at).not.toBe(a.updated_at);
    expect("category" in W.updatePrompt(a.id, { category: null })).toBe(false);
  });

  it("sorts derived lists by code units, upper case first", () => {
    W.createPrompt({ title: "t", content: "c", category: "beta", tags: ["b", "B", "a"] });
    W.createPrompt({ title: "t", content: "c", category: "Alpha", tags: ["a"] });
    expect(W.getAllTags()).toEqual(["B", "a", "b"]);
    expect(W.getAllCategories()).toEqual(["Alpha", "beta"]);
  });

  it("reads invalid stored JSON as empty and replaces it on the next write; ignores a failed write", () => {
    storage.setItem(webStorageKeys.prompts, "{not json");
    expect(W.listPrompts()).toEqual([]);
    W.createPrompt({ title: "t", content: "c", tags: [] });
    expect(W.listPrompts()).toHaveLength(1);
    storage.failWrites = true;
    expect(W.createPrompt({ title: "u", content: "c", tags: [] }).title).toBe("u");
    storage.failWrites = false;
    expect(W.listPrompts()).toHaveLength(1);
  });

  it("pages and searches the stored list", () => {
    for (let i = 0; i < 45; i++) W.createPrompt({ title: `p${i}`, content: "c", tags: i === 3 ? ["food"] : [] });
    expect(W.listPromptsPaginated(undefined, 20).map((p) => p.title)).toEqual(
      Array.from({ length: 20 }, (_, i) => `p${i + 20}`),
    );
    expect(W.listPromptsPaginated(0, 40)).toHaveLength(5);
    expect(W.searchPrompts("  Foo ").map((p) => p.title)).toEqual(["p3"]);
    expect(W.searchPrompts("   ")).toHaveLength(45);
  });
});

describe("versions", () => {
  it("snapshots only when title or content changes", () => {
    const p = W.createPrompt({ title: "t", content: "c", tags: [] });
    W.updatePrompt(p.id, { tags: ["x"], category: "k", favorite: true });
    W.updatePrompt(p.id, { title: "t", content: "c" });
    expect(W.listPromptVersions(p.id)).toEqual([]);
    tick();
    W.updatePrompt(p.id, { content: "c2" });
    const [v] = W.listPromptVersions(p.id);
    expect(Object.keys(v)).toEqual(["id", "prompt_id", "version_number", "title", "content", "category", "tags", "created_at"]);
    expect(v).toMatchObject({ id: 1, version_number: 1, content: "c", category: "k", tags: ["x"] });
    expect(v.created_at).toBe(W.listPrompts()[0].created_at);
  });

  it("keeps 50 versions and never reuses a number", () => {
    const p = W.createPrompt({ title: "t", content: "0", tags: [] });
    for (let i = 1; i <= 51; i++) W.updatePrompt(p.id, { content: String(i) });
    expect(numbers(p.id)).toEqual(Array.from({ length: 50 }, (_, i) => 51 - i));
    W.deletePromptVersion(W.listPromptVersions(p.id)[0].id);
    W.updatePrompt(p.id, { content: "again" });
    expect(numbers(p.id)[0]).toBe(52);
  });

  it("restores another state with a snapshot, the same state without one", () => {
    const p = W.createPrompt({ title: "t", content: "old", category: "k", tags: ["b", "a"] });
    W.updatePrompt(p.id, { content: "new" });
    const [v] = W.listPromptVersions(p.id);
    tick();
    const restored = W.restorePromptVersion(p.id, v.id);
    expect(restored).toMatchObject({ id: p.id, content: "old", category: "k", tags: ["b", "a"], created_at: p.created_at });
    expect(numbers(p.id)).toEqual([2, 1]);
    tick();
    const again = W.restorePromptVersion(p.id, v.id);
    expect(numbers(p.id)).toEqual([2, 1]);
    expect(again.updated_at).not.toBe(restored.updated_at);
  });

  it("fails with the error objects before writing anything", () => {
    const a = W.createPrompt({ title: "a", content: "1", tags: [] });
    const b = W.createPrompt({ title: "b", content: "1", tags: [] });
    W.updatePrompt(b.id, { content: "2" });
    const before = storage.getItem(webStorageKeys.prompts);
    expect(() => W.restorePromptVersion(a.id, W.listPromptVersions(b.id)[0].id)).toThrow("Version not found");
    expect(() => W.restorePromptVersion("web-none", 1)).toThrow("Prompt not found");
    expect(() => W.toggleFavorite("web-none")).toThrow("Prompt not found");
    expect(storage.getItem(webStorageKeys.prompts)).toBe(before);
  });

  it("deleting a prompt removes its versions and counter; its id counter stays", () => {
    const p = W.createPrompt({ title: "t", content: "c", tags: [] });
    W.updatePrompt(p.id, { content: "d" });
    W.deletePrompt(p.id);
    W.deletePrompt("web-none");
    expect(webRead(webStorageKeys.versions, null)).toEqual({});
    expect(webRead(webStorageKeys.versionSeq, null)).toEqual({ id: 1, byPrompt: {} });
  });
});

describe("favourites, samples, export", () => {
  it("a favourite toggle flips the mark and sets updated_at", () => {
    const p = W.createPrompt({ title: "t", content: "c", tags: [] });
    tick();
    expect(W.toggleFavorite(p.id)).toBe(true);
    expect(W.listPrompts()[0].updated_at).toBe("2026-01-02T03:04:06.678Z");
  });

  it("sample data replaces the prompts and keeps old versions; delete all empties the lists", () => {
    const p = W.createPrompt({ title: "t", content: "c", tags: [] });
    W.updatePrompt(p.id, { content: "d" });
    expect(W.addTestData()).toBe("Successfully added 25 test prompts to the database (web preview)");
    const samples = W.listPrompts();
    expect(samples.map((s) => s.title).slice(0, 2)).toEqual(["AI Assistant", "Code Debugger"]);
    expect(samples[24]).toMatchObject({ title: "Cybersecurity Expert", category: "Security" });
    expect(samples[1].tags).toEqual(["debug", "code", "programming", "fix", "error"]);
    expect(new Set(samples.map((s) => s.id)).size).toBe(25);
    expect(W.listPromptVersions(p.id)).toHaveLength(1);
    expect(W.deleteAllPrompts()).toBe("Deleted all prompts (web preview)");
    expect([W.listPrompts(), webRead(webStorageKeys.tags, null), webRead(webStorageKeys.categories, null)]).toEqual([[], [], []]);
  });

  it("exports the stored list indented by two spaces", () => {
    const p = W.createPrompt({ title: "t", content: "c", tags: [] });
    expect(W.exportPromptsJson()).toBe(JSON.stringify([p], null, 2));
  });
});
