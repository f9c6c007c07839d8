import { useEffect, useRef, useState, type FocusEvent, type KeyboardEvent } from "react";

/**
 * Focus movement in a menu of `columns` columns, wrapping around: arrows up and down by rows, left
 * and right (with several columns) by entries, Home and End to the first and last.
 */
export function moveInColumns(columns: number) {
  return (key: string, from: number, count: number): number | null => {
    switch (key) {
      case "ArrowDown":
        return (from + columns + count) % count;
      case "ArrowUp":
        return from < 0 ? count - 1 : (from - columns + count) % count;
      case "ArrowRight":
        return columns > 1 ? (from + 1 + count) % count : null;
      case "ArrowLeft":
        return columns > 1 ? (from - 1 + count) % count : null;
      case "Home":
        return 0;
      case "End":
        return count - 1;
      default:
        return null;
    }
  };
}

interface MenuOptions {
  /** How many entries the menu holds. */
  count: number;
  /** The entry that gets the focus when the menu opens. */
  currentIndex: number;
  /** The entry a key moves the focus to from `from` (-1 when no entry has it), or null for other keys. */
  move: (key: string, from: number, count: number) => number | null;
  /** A disabled control shows no menu. */
  disabled?: boolean;
}

/**
 * What the language picker and the settings select share: a trigger that opens the menu by press
 * or arrow key; the current entry focused on opening; arrow keys moving the focus; Escape closing
 * the menu without reaching the dialog around it; and a press outside or the focus leaving the
 * control closing it.
 */
export function useMenu({ count, currentIndex, move, disabled = false }: MenuOptions) {
  const [open, setOpen] = useState(false);
  const shown = open && !disabled;
  const rootRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const itemRefs = useRef<(HTMLButtonElement | null)[]>([]);
  const focusOnOpen = useRef(0);

  useEffect(() => {
    if (!shown) return;
    itemRefs.current[focusOnOpen.current]?.focus();
    // Captured, so a control that stops the press on its way down cannot keep the menu open.
    const closeOnOutsidePress = (event: PointerEvent) => {
      if (event.target instanceof Node && rootRef.current?.contains(event.target)) return;
      setOpen(false);
    };
    document.addEventListener("pointerdown", closeOnOutsidePress, true);
    return () => document.removeEventListener("pointerdown", closeOnOutsidePress, true);
  }, [shown]);

  const openMenu = () => {
    focusOnOpen.current = Math.max(0, currentIndex);
    setOpen(true);
  };

  const closeToTrigger = () => {
    setOpen(false);
    triggerRef.current?.focus();
  };

  const focusedIndex = () => itemRefs.current.findIndex((item) => item !== null && item === document.activeElement);

  const focusItem = (index: number) => itemRefs.current[index]?.focus();

  const onTriggerKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      openMenu();
    } else if (event.key === "Escape" && shown) {
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
    }
  };

  /** Handles Escape and the movement keys; false for any other key. */
  const onMenuKeyDown = (event: KeyboardEvent<HTMLElement>): boolean => {
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      closeToTrigger();
      return true;
    }
    const next = move(event.key, focusedIndex(), count);
    if (next === null) return false;
    event.preventDefault();
    focusItem(next);
    return true;
  };

  // Only a focus that lands outside closes the menu: a press on a gap inside it moves the focus
  // nowhere, and the outside press is handled above.
  const onRootBlur = (event: FocusEvent<HTMLDivElement>) => {
    const next = event.relatedTarget;
    if (next instanceof Node && !rootRef.current?.contains(next)) setOpen(false);
  };

  return {
    open: shown,
    rootProps: { ref: rootRef, onBlur: onRootBlur },
    triggerProps: { ref: triggerRef, "aria-expanded": shown, onClick: () => (shown ? setOpen(false) : openMenu()), onKeyDown: onTriggerKeyDown },
    itemRef: (index: number) => (element: HTMLButtonElement | null) => {
      itemRefs.current[index] = element;
    },
    onMenuKeyDown,
    focusedIndex,
    focusItem,
    closeToTrigger,
  };
}
