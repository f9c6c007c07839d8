import { useLayoutEffect, useRef } from "react";
import { keepWordsWhole } from "./keepWordsWhole";

interface FittedTextProps {
  className: string;
  /** The smallest type, in pixels, that the text may be set in to keep its words whole. */
  floorPx: number;
  children: string;
}

/** A text that wraps between words only: a word too wide for the line makes the type smaller. */
export function FittedText({ className, floorPx, children }: FittedTextProps) {
  const element = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    if (element.current === null) return;
    return keepWordsWhole(element.current, floorPx);
  }, [floorPx]);
  return (
    <span ref={element} className={className}>
      {children}
    </span>
  );
}
