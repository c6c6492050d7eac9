// Small JSON requests for the usage statistics: a fetch with a time-out, a POST, and the beacon.

export class HttpError extends Error {
  constructor(
    public status: number,
    url: string,
    public data: unknown,
  ) {
    super(`HTTP ${status} for ${url}`);
    this.name = "HttpError";
  }
}

export interface HttpRequestOptions {
  url: string;
  method?: string;
  headers?: Record<string, string>;
  body?: unknown;
  timeoutMs?: number;
  signal?: AbortSignal;
}

const KEEPALIVE_METHODS = new Set(["POST", "PUT", "PATCH"]);

export async function httpRequest<T = unknown>(options: HttpRequestOptions): Promise<T> {
  const { url, method = "GET", headers = {}, body, timeoutMs = 5000, signal } = options;
  const controller = new AbortController();
  const timer = setTimeout(() => {
    try {
      controller.abort();
    } catch {
      // Nothing to abort any more.
    }
  }, Math.max(1, timeoutMs));
  try {
    const response = await fetch(url, {
      method,
      headers: { "Content-Type": "application/json", ...headers },
      body: body === undefined ? undefined : JSON.stringify(body),
      keepalive: KEEPALIVE_METHODS.has(method),
      signal: signal ?? controller.signal,
    });
    let data: unknown = null;
    try {
      const type = response.headers.get("content-type") ?? "";
      data = type.includes("application/json") ? await response.json() : await response.text();
    } catch {
      data = null;
    }
    if (response.status < 200 || response.status > 299) throw new HttpError(response.status, url, data);
    return data as T;
  } finally {
    clearTimeout(timer);
  }
}

export function httpPost<T = unknown>(
  url: string,
  body: unknown,
  options: Pick<HttpRequestOptions, "headers" | "timeoutMs" | "signal"> = {},
): Promise<T> {
  return httpRequest<T>({ url, method: "POST", body, ...options });
}

export function sendBeaconJson(url: string, body: unknown): boolean {
  try {
    if (typeof navigator === "undefined" || typeof navigator.sendBeacon !== "function") return false;
    return navigator.sendBeacon(url, new Blob([JSON.stringify(body)], { type: "application/json" }));
  } catch {
    return false;
  }
}
