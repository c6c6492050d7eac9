// What the pages and the native side agree on: the application's commands with the argument keys
// each one reads, and the events the native side sends. The native tables are their source
// (app/commands/dispatcher.cpp, config/events.h); contract.test.ts fails on any difference, and
// on any between lib/hotkey.ts's recordable keys and platform/x11/virtual_keys.cpp.

export const COMMANDS = {
  init_app: [],
  list_prompts: [],
  count_prompts: [],
  list_prompts_paginated: ["limit", "offset"],
  search_prompts: ["query"],
  get_all_tags: [],
  get_all_categories: [],
  create_prompt: ["request"],
  update_prompt: ["id", "request"],
  delete_prompt: ["id"],
  list_prompt_versions: ["promptId"],
  restore_prompt_version: ["promptId", "versionId"],
  delete_prompt_version: ["versionId"],
  toggle_favorite: ["id"],
  increment_usage_count: ["id"],
  register_hotkey: [],
  unregister_hotkey: [],
  get_current_hotkey: [],
  register_hotkey_with_spec: ["spec"],
  insert_text: ["text"],
  insert_and_hide: ["id", "text"],
  show_main_window: [],
  show_palette: [],
  hide_palette: [],
  reload_palette_prompts: [],
  save_settings: ["hotkey"],
  load_settings: [],
  create_category: ["name"],
  update_category: ["oldName", "newName"],
  delete_category: ["name"],
  create_tag: ["name"],
  update_tag: ["oldName", "newName"],
  delete_tag: ["name"],
  export_prompts_json: [],
  check_for_updates: [],
  install_update: [],
  quit_app: [],
} as const satisfies Record<string, readonly string[]>;

// Sent by the pages though no native command answers them: the call fails with
// "Command NAME not found" (the browser preview answers some of them itself).
export const UNANSWERED_COMMANDS = ["greet", "force_init_db", "add_test_data", "delete_all_prompts"] as const;

export type AppCommand = keyof typeof COMMANDS;
// The shell's own commands ("plugin:GROUP|COMMAND"); the page permissions decide on them.
export type ShellCommand = `plugin:${string}`;
export type Command = AppCommand | (typeof UNANSWERED_COMMANDS)[number] | ShellCommand;

// The arguments of a command: exactly its keys.
export type CommandArgs<C extends Command> = C extends AppCommand
  ? [(typeof COMMANDS)[C][number]] extends [never]
    ? Record<string, never>
    : { [K in (typeof COMMANDS)[C][number]]: unknown }
  : Record<string, unknown>;

// The events the native side sends to the pages.
export const EVENTS = {
  promptsDataChanged: "prompts-data-changed",
  hotkeyTriggered: "hotkey-triggered",
  windowFocus: "shell://window-focus",
  downloadFinished: "shell://download-finished",
  downloadFailed: "shell://download-failed",
} as const;

// Sent by one page to the other (through "plugin:event|emit"), never by the native side.
export const PAGE_EVENTS = {
  themeChanged: "theme-changed",
} as const;

export type EventName = (typeof EVENTS)[keyof typeof EVENTS] | (typeof PAGE_EVENTS)[keyof typeof PAGE_EVENTS];
