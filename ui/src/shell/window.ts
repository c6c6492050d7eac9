// The page's own window as the palette uses it: its focus event, and the resize requests that
// the page permissions decide on.
import { EVENTS, type EventName } from "./contract";
import { findBridge, invoke } from "./core";
import { listen, type EventCallback, type UnlistenFn } from "./event";

// Sent to a page each time its window gains the focus (payload null).
export const WINDOW_FOCUS_EVENT = EVENTS.windowFocus;
// A press on an element with this attribute asks the shell to move the window; a double click
// toggles maximised size.
export const DRAG_REGION_ATTRIBUTE = "data-qv-drag-region";

export interface Size {
  width: number;
  height: number;
}

export class LogicalSize implements Size {
  constructor(
    public width: number,
    public height: number,
  ) {}
}

export interface PageWindow {
  readonly label: string;
  listen<T>(event: EventName, handler: EventCallback<T>): Promise<UnlistenFn>;
  setResizable(resizable: boolean): Promise<void>;
  setMinSize(size: Size): Promise<void>;
}

export function getCurrentWindow(): PageWindow {
  return {
    label: findBridge()?.label ?? "",
    listen: (event, handler) => listen(event, handler),
    async setResizable(resizable) {
      await invoke("plugin:window|set_resizable", { value: resizable });
    },
    async setMinSize(size) {
      await invoke("plugin:window|set_min_size", {
        value: { width: size.width, height: size.height },
      });
    },
  };
}
