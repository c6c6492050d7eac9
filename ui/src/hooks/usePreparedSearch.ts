// The search's tables and the copies a list needs, made soon after the list is shown (not in its
// render), ahead of the first keystroke. Both pages use it.
import { useEffect } from "react";

import { prepareSearch } from "../lib/search_text";
import type { Prompt } from "../lib/types";

const PREPARE_DELAY_MS = 100;

export function usePreparedSearch(prompts: Prompt[]) {
  useEffect(() => {
    const timer = setTimeout(() => prepareSearch(prompts), PREPARE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [prompts]);
}
