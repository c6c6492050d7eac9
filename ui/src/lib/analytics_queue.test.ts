import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { BRIDGE_GLOBAL, SHELL_PAGE_ORIGIN } from "../shell/core";
import { installWindow, removeWindow, type MemoryStorage } from "../test/browser_globals";

type Queue = typeof import("./analytics_queue");
type Http = typeof import("./http");

let storage: MemoryStorage;
let q: Queue;
let http: Http;
let sent: { url: string; body: any; keepalive: boolean }[];
let reply: (n: number) => Promise<Response> | Response;

const ok = () => new Response("{}", { status: 200, headers: { "content-type": "application/json" } });

async function load(enabled = true) {
  vi.resetModules();
  q = await import("./analytics_queue");
  http = await import("./http");
  q.setAnalyticsGate(() => enabled);
}

// Lets timers and the promise chains they start run, `ms` at a time.
async function advance(ms: number) {
  await vi.advanceTimersByTimeAsync(ms);
}

beforeEach(async () => {
  storage = installWindow();
  vi.useFakeTimers();
  sent = [];
  reply = ok;
  vi.stubGlobal("fetch", (url: string, init: RequestInit) => {
    sent.push({ url, body: init.body ? JSON.parse(String(init.body)) : null, keepalive: Boolean(init.keepalive) });
    return Promise.resolve(reply(sent.length));
  });
  await load();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  removeWindow();
});

const track = (n: number, from = 0) => Array.from({ length: n }, (_, i) => q.trackEvent(`e${from + i}`));
const names = (i: number) => sent[i].body.events.map((e: { name: string }) => e.name);

describe("gate and batching", () => {
  it("sends nothing while statistics are off, and nothing without a gate", async () => {
    await load(false);
    await expect(q.trackEvent("x")).resolves.toBe(false);
    vi.resetModules();
    q = await import("./analytics_queue");
    expect(q.isAnalyticsEnabled()).toBe(false);
    q.setAnalyticsGate(() => {
      throw new Error("broken");
    });
    await expect(q.trackEvent("x")).resolves.toBe(false);
    await advance(10000);
    expect(sent).toEqual([]);
  });

  it("events within 50 ms of each other go in one batch 50 ms after the last", async () => {
    q.setAnalyticsContext({ app_version: "0.5.0", platform: "linux" });
    const settled = track(2);
    await advance(30);
    settled.push(q.trackEvent("e2", { count: 3 }));
    await advance(49);
    expect(sent).toHaveLength(0);
    await advance(1);
    expect(sent).toHaveLength(1);
    const body = sent[0].body;
    expect(Object.keys(body)).toEqual(["events", "anon_id", "app_version", "platform"]);
    expect(body.events[2]).toEqual({ name: "e2", properties: { count: 3 }, timestamp: expect.any(Number) });
    expect(body.anon_id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(storage.getItem("qv_anon_id")).toBe(body.anon_id);
    expect(sent[0].url).toBe("https://quorvinel.app/api/analytics/events");
    expect(sent[0].keepalive).toBe(true);
    await expect(Promise.all(settled)).resolves.toEqual([true, true, true]);
  });

  it("45 events go out as 20, 20 and 5, each 5000 ms after the previous", async () => {
    track(45);
    await advance(50);
    await advance(4999);
    expect(sent.map((s) => s.body.events.length)).toEqual([20]);
    await advance(1);
    await advance(5000);
    expect(sent.map((s) => s.body.events.length)).toEqual([20, 20, 5]);
    expect(Object.keys(sent[0].body)).toEqual(["events", "anon_id"]);
  });

  it("the 501st queued event settles the oldest false", async () => {
    const settled = track(501);
    await expect(settled[0]).resolves.toBe(false);
  });

  it("clearing drops the queue and the identifier; the next batch gets a new one", async () => {
    const first = q.trackEvent("a");
    await advance(50);
    const id = sent[0].body.anon_id;
    await first;
    const dropped = q.trackEvent("b");
    q.clearAnalyticsQueue();
    await expect(dropped).resolves.toBe(false);
    expect(storage.getItem("qv_anon_id")).toBeNull();
    q.trackEvent("c");
    await advance(50);
    expect(sent[1].body.anon_id).not.toBe(id);
  });
});

describe("failures and retries", () => {
  it("a 400 drops the batch and resets the back-off", async () => {
    reply = (n) => (n === 1 ? new Response("bad", { status: 400 }) : ok());
    const settled = track(25);
    await advance(50);
    await expect(settled[0]).resolves.toBe(false);
    await advance(5000);
    expect(names(1)).toEqual(Array.from({ length: 5 }, (_, i) => `e${i + 20}`));
  });

  it.each([503, 429])("a %i puts the batch back; the retry follows 5000 ms later", async (status) => {
    reply = (n) => (n === 1 ? new Response("", { status }) : ok());
    const [first] = track(1);
    await advance(50);
    await advance(4999);
    expect(sent).toHaveLength(1);
    await advance(1);
    expect(names(1)).toEqual(["e0"]);
    await expect(first).resolves.toBe(true);
  });

  it("no answer within 2500 ms counts as retryable", async () => {
    reply = () => new Promise(() => {});
    vi.stubGlobal("fetch", (url: string, init: RequestInit) => {
      sent.push({ url, body: init.body ? JSON.parse(String(init.body)) : null, keepalive: true });
      return new Promise((_, reject) => init.signal?.addEventListener("abort", () => reject(new Error("aborted"))));
    });
    track(1);
    await advance(50 + 2500);
    await advance(5000);
    expect(sent).toHaveLength(2);
  });

  it("the back-off grows 1, 2, 4, 8, 16 then 30 s; attempts 5, 5, 5, 8, 16, 30 s apart", async () => {
    const at: number[] = [];
    reply = () => {
      at.push(Date.now());
      return new Response("", { status: 500 });
    };
    const start = Date.now();
    track(1);
    await advance(50 + 5000 * 3 + 8000 + 16000 + 30000 + 30000);
    expect(at.map((t, i) => t - (i ? at[i - 1] : start))).toEqual([50, 5000, 5000, 5000, 8000, 16000, 30000, 30000]);
  });

  it("a new event during a back-off is sent after the back-off itself", async () => {
    reply = (n) => (n === 1 ? new Response("", { status: 500 }) : ok());
    track(1);
    await advance(50);
    q.trackEvent("late");
    await advance(999);
    expect(sent).toHaveLength(1);
    await advance(1);
    expect(names(1)).toEqual(["e0", "late"]);
  });

  it("a retryable failure with a full queue keeps the batch and the 480 oldest others", async () => {
    let fail!: () => void;
    vi.stubGlobal("fetch", (url: string, init: RequestInit) => {
      sent.push({ url, body: init.body ? JSON.parse(String(init.body)) : null, keepalive: true });
      return new Promise<Response>((resolve) => (fail = () => resolve(new Response("", { status: 502 }))));
    });
    const first = track(20);
    await advance(50);
    const others = track(500, 20);
    fail();
    await advance(0);
    await expect(others[499]).resolves.toBe(false);
    await expect(others[480]).resolves.toBe(false);
    reply = ok;
    vi.stubGlobal("fetch", (url: string, init: RequestInit) => {
      sent.push({ url, body: init.body ? JSON.parse(String(init.body)) : null, keepalive: true });
      return Promise.resolve(ok());
    });
    await advance(5000);
    expect(names(1)).toEqual(Array.from({ length: 20 }, (_, i) => `e${i}`));
    await expect(first[0]).resolves.toBe(true);
  });
});

describe("beacon and requests", () => {
  it("a hidden page sends one batch by beacon, or posts it when the beacon refuses", async () => {
    const beacon = vi.fn(() => true);
    vi.stubGlobal("navigator", { sendBeacon: beacon });
    track(3);
    await q.flushAnalytics(true);
    expect(beacon).toHaveBeenCalledTimes(1);
    expect(sent).toHaveLength(0);
    beacon.mockReturnValue(false);
    track(1);
    await q.flushAnalytics(true);
    expect(sent).toHaveLength(1);
  });

  it("httpRequest answers null for broken JSON and fails with HttpError for a status", async () => {
    reply = () => new Response("{broken", { status: 200, headers: { "content-type": "application/json" } });
    await expect(http.httpRequest({ url: "http://127.0.0.1:1/x" })).resolves.toBeNull();
    reply = () => new Response("nope", { status: 404 });
    const error: any = await http.httpPost("http://127.0.0.1:1/y", { a: 1 }).catch((e: any) => e);
    expect(error).toBeInstanceOf(http.HttpError);
    expect([error.name, error.message, error.status, error.data]).toEqual(["HttpError", "HTTP 404 for http://127.0.0.1:1/y", 404, "nope"]);
  });

  it.each([
    [SHELL_PAGE_ORIGIN, "https://site.example/api/analytics/events"],
    ["http://localhost:1422", "http://localhost:8081/api/analytics/events"],
    ["http://127.0.0.1:5173", "http://localhost:8081/api/analytics/events"],
    ["https://localhost", "https://site.example/api/analytics/events"],
    ["http://localhost.qv", "https://site.example/api/analytics/events"],
  ])("pages served from %s send to %s", (origin, endpoint) => {
    expect(q.analyticsEndpoint(origin, "https://site.example/")).toBe(endpoint);
  });

  it("a page of the shell posts to the origin its bridge names", async () => {
    vi.stubGlobal("location", { protocol: "qv:", host: "localhost", hostname: "localhost" });
    vi.stubGlobal(BRIDGE_GLOBAL, { label: "main", websiteOrigin: "http://127.0.0.1:9" });
    await load();
    void q.trackEvent("app_installed");
    await advance(50);
    expect(sent.map((s) => s.url)).toEqual(["http://127.0.0.1:9/api/analytics/events"]);
  });
});
