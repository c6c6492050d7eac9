// The records the native commands answer with and accept.

export interface Prompt {
  id: string;
  title: string;
  content: string;
  category?: string | null;
  tags: string[];
  favorite: boolean;
  usage_count: number;
  created_at: string;
  updated_at: string;
}

export interface PromptVersion {
  id: number;
  prompt_id: string;
  version_number: number;
  title: string;
  content: string;
  category?: string | null;
  tags: string[];
  created_at: string;
}

export interface CreatePromptRequest {
  title: string;
  content: string;
  category?: string | null;
  tags: string[];
}

export interface UpdatePromptRequest {
  title?: string | null;
  content?: string | null;
  category?: string | null;
  tags?: string[] | null;
  favorite?: boolean | null;
}

export interface HotkeySpec {
  ctrl: boolean;
  shift: boolean;
  alt: boolean;
  vk: number;
}

export interface UpdateInfo {
  version: string;
  body: string | null;
  date: string | null;
}

// The message of an Error-like failure, else the caller's own words (the native side rejects with
// plain texts, which callers replace by their fixed texts).
// The native side's own text of a failure (a plain string), else its message or `fallback`.
export function nativeReason(failure: unknown, fallback: string): string {
  return typeof failure === "string" && failure ? failure : failureMessage(failure, fallback);
}

export function failureMessage(failure: unknown, fallback: string): string {
  if (failure instanceof Error && failure.message) return failure.message;
  if (
    typeof failure === "object" &&
    failure !== null &&
    typeof (failure as { message?: unknown }).message === "string" &&
    (failure as { message: string }).message
  ) {
    return (failure as { message: string }).message;
  }
  return fallback;
}
