import { useCallback, useRef, useState, type RefObject } from "react";

type Update<T> = T | ((previous: T) => T);

/** A rendered value, its synchronous mirror and the setter that updates both. */
export type SyncedState<T> = [T, RefObject<T>, (update: Update<T>) => void];

/**
 * Rendered state with a synchronous mirror: code that continues after an await reads the value it
 * just wrote, not the one of the last redraw.
 */
export function useSyncedState<T>(initial: T | (() => T)): SyncedState<T> {
  const [value, setValue] = useState(initial);
  const mirror = useRef(value);
  const set = useCallback((update: Update<T>) => {
    const next = typeof update === "function" ? (update as (previous: T) => T)(mirror.current) : update;
    mirror.current = next;
    setValue(next);
  }, []);
  return [value, mirror, set];
}
