// Where the keyboard focus goes when the card that holds it goes away in a render (its prompt
// deleted, here or by another program): to the list itself (`list`, focusable from script),
// rather than to the page's body, from where the next Tab would start at the top of the page. A
// card that only moves keeps the focus: React gives it back to the element it was on once the
// render is committed. A focus the user moves away is left where it went.
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";

export function useCardFocus(list: RefObject<HTMLElement>) {
  const held = useRef<HTMLElement | null>(null);

  // After each render of the list: a focus lost with its element goes to the list.
  useLayoutEffect(() => {
    const root = list.current;
    const was = held.current;
    if (!root || !was || was.isConnected) return;
    held.current = null;
    if (!document.activeElement || document.activeElement === document.body) root.focus({ preventScroll: true });
  });

  // Native listeners: React drops the focus events that come while it commits, and those are the
  // ones that matter here (a dialog's opener focused again, a focused control taken out).
  useEffect(() => {
    const root = list.current;
    if (!root) return;
    const focusIn = (event: FocusEvent) => {
      held.current = event.target === root ? null : (event.target as HTMLElement);
    };
    const focusOut = (event: FocusEvent) => {
      const to = event.relatedTarget as Node | null;
      if (to && root.contains(to)) return;
      if (to) {
        held.current = null;
        return;
      }
      // Left for nothing: a click beside the controls, or the control taken out of the document
      // by a render, whose layout effect (above) runs before this and gives the focus a place.
      const was = held.current;
      queueMicrotask(() => {
        if (held.current === was && was?.isConnected && (!document.activeElement || document.activeElement === document.body)) {
          held.current = null;
        }
      });
    };
    root.addEventListener("focusin", focusIn);
    root.addEventListener("focusout", focusOut);
    return () => {
      root.removeEventListener("focusin", focusIn);
      root.removeEventListener("focusout", focusOut);
    };
  }, [list]);
}
