import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import type { NewsArticle } from "./newsFeed";

export const SLIDE_DURATION_MS = 5_000;

export interface Slideshow {
  /** The index of the article shown. */
  current: number;
  /** Shows the article at an index, counted around the list; its time starts from nothing. */
  moveTo: (target: number) => void;
  /** The current indicator's fill, widened frame by frame as the article's time passes. */
  fill: RefObject<HTMLSpanElement | null>;
}

/**
 * The article the carousel shows, advancing to the next one after SLIDE_DURATION_MS. Time counts
 * only while the slideshow is not `stopped`, so a pause resumes where it left off; a new list of
 * articles starts again at the first one.
 */
export function useSlideshow(articles: NewsArticle[], stopped: boolean): Slideshow {
  const count = articles.length;
  const [position, setPosition] = useState(0);
  const [shownArticles, setShownArticles] = useState(articles);
  const elapsed = useRef(0);
  const fill = useRef<HTMLSpanElement>(null);

  if (shownArticles !== articles) {
    setShownArticles(articles);
    setPosition(0);
  }
  useEffect(() => {
    elapsed.current = 0;
    if (fill.current !== null) fill.current.style.width = "0px";
  }, [articles]);

  const moveTo = useCallback(
    (target: number) => {
      elapsed.current = 0;
      if (fill.current !== null) fill.current.style.width = "0px";
      setPosition(((target % count) + count) % count);
    },
    [count],
  );

  useEffect(() => {
    if (stopped || count < 2) return;
    // Time only counts while the clock runs: the first frame counts from this start.
    let previous = performance.now();
    let frame = requestAnimationFrame(function tick(now: number) {
      elapsed.current += Math.max(0, now - previous);
      previous = now;
      if (elapsed.current >= SLIDE_DURATION_MS) {
        elapsed.current = 0;
        if (fill.current !== null) fill.current.style.width = "0px";
        setPosition((shown) => (Math.min(shown, count - 1) + 1) % count);
      } else if (fill.current !== null) {
        const track = fill.current.parentElement?.clientWidth ?? 0;
        fill.current.style.width = `${Math.floor((elapsed.current / SLIDE_DURATION_MS) * track)}px`;
      }
      frame = requestAnimationFrame(tick);
    });
    return () => cancelAnimationFrame(frame);
  }, [stopped, count]);

  return { current: Math.max(0, Math.min(position, count - 1)), moveTo, fill };
}
