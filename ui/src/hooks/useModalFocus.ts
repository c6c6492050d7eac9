// A modal dialog's hold on the keyboard: the focus moves into it when it opens (the element marked
// data-autofocus, else its first field, else its main button, else its first control), Tab and
// Shift+Tab go round inside it, everything outside it is inert while it is open (live regions
// excepted, so notifications are still announced), and the focus goes back to the control that
// had it when the dialog closes.
import { useLayoutEffect, type KeyboardEvent, type RefObject } from "react";

const CONTROLS =
  'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), [contenteditable="true"], [tabindex]:not([tabindex="-1"])';

export function focusableIn(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(CONTROLS)].filter(
    (element) => !element.closest("[inert]") && element.getClientRects().length > 0,
  );
}

function firstFocus(root: HTMLElement): HTMLElement | undefined {
  const controls = focusableIn(root);
  return (
    root.querySelector<HTMLElement>("[data-autofocus]") ??
    controls.find((element) => element.matches("input, textarea, select")) ??
    root.querySelector<HTMLElement>("[data-main-action]") ??
    controls[0]
  );
}

// Marks every element beside the dialog and beside each of its ancestors inert; answers the undo.
function makeOutsideInert(dialog: HTMLElement): () => void {
  const made: HTMLElement[] = [];
  for (let node: HTMLElement = dialog; node.parentElement && node !== document.body; node = node.parentElement) {
    for (const sibling of node.parentElement.children) {
      if (sibling === node || !(sibling instanceof HTMLElement) || sibling.inert) continue;
      if (sibling.hasAttribute("aria-live") || sibling.tagName === "SCRIPT") continue;
      sibling.inert = true;
      made.push(sibling);
    }
  }
  return () => {
    for (const element of made) element.inert = false;
  };
}

export function useModalFocus(dialog: RefObject<HTMLElement>): (event: KeyboardEvent) => void {
  useLayoutEffect(() => {
    const root = dialog.current;
    if (!root) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const undoInert = makeOutsideInert(root);
    if (!root.contains(document.activeElement)) (firstFocus(root) ?? root).focus();
    return () => {
      undoInert();
      if (opener?.isConnected && !opener.closest("[inert]")) opener.focus();
    };
  }, [dialog]);

  return (event) => {
    const root = dialog.current;
    if (event.key !== "Tab" || !root) return;
    const controls = focusableIn(root);
    const at = controls.indexOf(document.activeElement as HTMLElement);
    if (controls.length === 0) {
      event.preventDefault();
      return;
    }
    const last = controls.length - 1;
    if (event.shiftKey ? at <= 0 : at === last || at < 0) {
      event.preventDefault();
      controls[event.shiftKey ? last : 0].focus();
    }
  };
}
