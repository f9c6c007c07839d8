import { useCallback, useRef, useState, type MutableRefObject } from "react";

type Update<T> = T | ((previous: T) => T);

/**
 * Rendered state with a synchronous mirror: code that continues after an await reads the value it
 * just wrote, not the one of the last redraw.
 */
export function useSyncedState<T>(initial: T | (() => T)): [T, MutableRefObject<T>, (update: Update<T>) => void] {
  const [value, setValue] = useState(initial);
  const mirror = useRef(value);
  const set = useCallback((update: Update<T>) => {
    const next = typeof update === "function" ? (update as (previous: T) => T)(mirror.current) : update;
    mirror.current = next;
    setValue(next);
  }, []);
  return [value, mirror, set];
}
