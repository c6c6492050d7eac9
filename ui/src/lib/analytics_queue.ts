// The opt-in usage statistics queue: events wait in memory and go out in batches of at most 20,
// retried with a growing back-off when the server or the network fails. Nothing is sent, and the
// queue is emptied, while the gate says statistics are off.
import { findBridge, SHELL_PAGE_ORIGIN } from "../shell/core";
import { HttpError, httpPost, sendBeaconJson } from "./http";

export const MAX_QUEUED_EVENTS = 500;
export const BATCH_SIZE = 20;
export const FOLLOW_UP_DELAY_MS = 5000;
export const ANALYTICS_POST_TIMEOUT_MS = 2500;
const IMMEDIATE_DELAY_MS = 50;
const FIRST_BACKOFF_MS = 1000;
const MAX_BACKOFF_MS = 30000;
const ANON_ID_KEY = "qv_anon_id";

// Only the development server (plain http on this machine) has its statistics server on port
// 8081; the shell's pages and every other host post to the maker's web site, as the shell names it
// or, outside the shell, as the build does.
export function analyticsEndpoint(pageOrigin: string, websiteOrigin: string): string {
  const development = pageOrigin !== SHELL_PAGE_ORIGIN && /^http:\/\/(localhost|127\.0\.0\.1)(:\d+)?$/.test(pageOrigin);
  return `${development ? "http://localhost:8081" : websiteOrigin.replace(/\/+$/, "")}/api/analytics/events`;
}

export const ANALYTICS_ENDPOINT = analyticsEndpoint(
  typeof location === "undefined" ? "" : `${location.protocol}//${location.host}`,
  findBridge()?.websiteOrigin ?? import.meta.env.VITE_QV_WEBSITE_ORIGIN ?? "",
);

interface AnalyticsEvent {
  name: string;
  properties: Record<string, unknown>;
  timestamp: number;
  settle: (accepted: boolean) => void;
}

export interface AnalyticsContext {
  anon_id?: string;
  app_version?: string;
  platform?: string;
}

let queue: AnalyticsEvent[] = [];
let sending = false;
let timer: ReturnType<typeof setTimeout> | undefined;
let backoffMs = 0;
let gate: (() => boolean) | undefined;
const analyticsContext: AnalyticsContext = {};

export function setAnalyticsGate(next: () => boolean): void {
  gate = next;
}

export function isAnalyticsEnabled(): boolean {
  try {
    return gate?.() === true;
  } catch {
    return false;
  }
}

export function setAnalyticsContext(fields: AnalyticsContext): void {
  for (const key of Object.keys(fields) as (keyof AnalyticsContext)[]) {
    if (fields[key]) analyticsContext[key] = fields[key];
    else delete analyticsContext[key];
  }
}

function settleAll(events: AnalyticsEvent[], accepted: boolean): void {
  for (const event of events) event.settle(accepted);
}

export function clearAnalyticsQueue(): void {
  settleAll(queue.splice(0), false);
  delete analyticsContext.anon_id;
  try {
    window.localStorage.removeItem(ANON_ID_KEY);
  } catch {
    // No storage: nothing to delete.
  }
}

function newAnonymousId(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `qv_${Date.now()}_${Math.random().toString(36).slice(2)}`;
}

function getAnonymousId(): string | undefined {
  if (typeof window === "undefined" || !isAnalyticsEnabled()) return undefined;
  try {
    const stored = window.localStorage.getItem(ANON_ID_KEY);
    if (stored) return stored;
    const id = newAnonymousId();
    window.localStorage.setItem(ANON_ID_KEY, id);
    return id;
  } catch {
    return undefined;
  }
}

function buildBatch(events: AnalyticsEvent[]): Record<string, unknown> {
  const batch: Record<string, unknown> = {
    events: events.map(({ name, properties, timestamp }) => ({ name, properties, timestamp })),
  };
  const anonId = analyticsContext.anon_id ?? getAnonymousId();
  if (anonId) batch.anon_id = anonId;
  if (analyticsContext.app_version) batch.app_version = analyticsContext.app_version;
  if (analyticsContext.platform) batch.platform = analyticsContext.platform;
  return batch;
}

function scheduleFlush(immediate: boolean): void {
  if (timer !== undefined) clearTimeout(timer);
  const delay = immediate
    ? backoffMs === 0
      ? IMMEDIATE_DELAY_MS
      : backoffMs
    : Math.max(FOLLOW_UP_DELAY_MS, backoffMs);
  timer = setTimeout(() => {
    timer = undefined;
    void flushAnalytics(false);
  }, delay);
}

export function trackEvent(name: string, properties?: Record<string, unknown>): Promise<boolean> {
  if (!isAnalyticsEnabled()) return Promise.resolve(false);
  return new Promise<boolean>((settle) => {
    if (queue.length >= MAX_QUEUED_EVENTS) queue.shift()?.settle(false);
    queue.push({ name, properties: properties ?? {}, timestamp: Date.now(), settle });
    scheduleFlush(true);
  });
}

const isRetryable = (status: number | undefined) => status === undefined || status === 429 || status >= 500;

export async function flushAnalytics(useBeacon: boolean): Promise<void> {
  if (!isAnalyticsEnabled()) {
    settleAll(queue.splice(0), false);
    return;
  }
  if (sending || queue.length === 0) return;
  sending = true;
  const batch = queue.splice(0, BATCH_SIZE);
  try {
    const body = buildBatch(batch);
    if (useBeacon && sendBeaconJson(ANALYTICS_ENDPOINT, body)) {
      backoffMs = 0;
      settleAll(batch, true);
    } else {
      await httpPost(ANALYTICS_ENDPOINT, body, { timeoutMs: ANALYTICS_POST_TIMEOUT_MS });
      backoffMs = 0;
      settleAll(batch, true);
    }
  } catch (error) {
    const status = error instanceof HttpError ? error.status : undefined;
    if (isRetryable(status)) {
      const waiting = [...batch, ...queue];
      queue = waiting.slice(0, MAX_QUEUED_EVENTS);
      settleAll(waiting.slice(MAX_QUEUED_EVENTS), false);
      backoffMs = backoffMs === 0 ? FIRST_BACKOFF_MS : Math.min(backoffMs * 2, MAX_BACKOFF_MS);
    } else {
      settleAll(batch, false);
      backoffMs = 0;
    }
  } finally {
    sending = false;
    if (queue.length > 0) scheduleFlush(false);
  }
}

function sendOnUnload(): void {
  if (!isAnalyticsEnabled()) return;
  try {
    const batch = queue.splice(0, BATCH_SIZE);
    if (batch.length > 0) settleAll(batch, sendBeaconJson(ANALYTICS_ENDPOINT, buildBatch(batch)));
  } catch {
    // The page is going away.
  }
}

if (typeof document !== "undefined" && typeof window !== "undefined") {
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "hidden") void flushAnalytics(true);
  });
  window.addEventListener("pagehide", sendOnUnload);
}
