import { useEffect, useRef, useState } from "react";
import { launcherConfig, newsFeedUrl } from "../config/launcherConfig";
import { readCachedNews, refreshNews, sampleNews, type NewsArticle } from "../news";
import { isInsideShell } from "../shell";

export const NEWS_INTERVAL_MS = 900_000;
export const NEWS_MIN_GAP_MS = 60_000;

/**
 * The news articles: the cached feed (or the samples) at once, then refreshed at start, every
 * 15 minutes and on returning to the window — never while hidden, never two at a time, and never
 * within a minute of the previous attempt. A failed refresh keeps what is shown.
 */
export function useNewsRefresh(): NewsArticle[] {
  const gameId = launcherConfig.id;
  const feedUrl = newsFeedUrl();
  const [articles, setArticles] = useState<NewsArticle[]>(() =>
    feedUrl === null ? sampleNews : readCachedNews(gameId, feedUrl, sampleNews),
  );
  // Kept outside the effect so that a remount cannot start a second attempt within the minute.
  const attempt = useRef({ running: false, startedAt: Number.NEGATIVE_INFINITY });
  const mounted = useRef(false);

  useEffect(() => {
    mounted.current = true;
    if (feedUrl === null) return;
    const refresh = () => {
      const now = Date.now();
      const state = attempt.current;
      if (state.running || document.visibilityState === "hidden" || now - state.startedAt < NEWS_MIN_GAP_MS) return;
      state.running = true;
      state.startedAt = now;
      refreshNews(gameId, feedUrl, isInsideShell)
        .then(
          (fresh) => {
            if (mounted.current) setArticles(fresh);
          },
          () => undefined,
        )
        .finally(() => {
          state.running = false;
        });
    };
    const onVisibilityChange = () => {
      if (document.visibilityState === "visible") refresh();
    };
    refresh();
    const timer = window.setInterval(refresh, NEWS_INTERVAL_MS);
    document.addEventListener("visibilitychange", onVisibilityChange);
    return () => {
      mounted.current = false;
      window.clearInterval(timer);
      document.removeEventListener("visibilitychange", onVisibilityChange);
    };
  }, [gameId, feedUrl]);

  return articles;
}
