// Keeps the keyboard focus with the prompt whose card holds it while the list changes beneath
// (a reload, another program's change). A card that is moved to a new place in the list loses the
// focus as its element is moved (the browser blurs an element taken out of the document, even for
// a move); it is given back to the same control of that card. When the prompt's card is gone, the
// focus goes to the list itself (`list`, focusable from script), never to another prompt's card.
// A focus the user moves away is left where it went.
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";

interface Held {
  id: string;
  control: number; // the place of the focused control among the card's buttons
}

const cardOf = (element: Element | null) => element?.closest<HTMLElement>("[data-prompt-id]") ?? null;
const controlsOf = (card: HTMLElement) => [...card.querySelectorAll<HTMLElement>("button")];

export function useCardFocus(list: RefObject<HTMLElement>) {
  const held = useRef<Held | null>(null);

  // After each render of the list: a focus lost with its card's element is put back.
  useLayoutEffect(() => {
    const root = list.current;
    const was = held.current;
    if (!root || !was) return;
    const now = document.activeElement;
    if (now && now !== document.body && now.isConnected) return;
    const card = [...root.querySelectorAll<HTMLElement>("[data-prompt-id]")].find((c) => c.dataset.promptId === was.id);
    const controls = card ? controlsOf(card) : [];
    const target = controls[Math.max(0, Math.min(was.control, controls.length - 1))];
    if (target) target.focus();
    else {
      held.current = null;
      root.focus({ preventScroll: true });
    }
  });

  // Native listeners: React drops the focus events that come while it commits, and those are the
  // ones that matter here (a dialog's opener refocused, a focused control taken out).
  useEffect(() => {
    const root = list.current;
    if (!root) return;
    const focusIn = (event: FocusEvent) => {
      const target = event.target as HTMLElement;
      const card = cardOf(target);
      held.current = card ? { id: card.dataset.promptId!, control: controlsOf(card).indexOf(target) } : null;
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
      queueMicrotask(() => {
        if (!document.activeElement || document.activeElement === document.body) held.current = null;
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
