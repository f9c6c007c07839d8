import { useState } from "react";
import type { DialogView } from "../components/LauncherDialog";
import type { NewsArticle } from "../news";

/** What the modal dialog shows, and the article of its news view. */
export function useDialog() {
  const [view, setView] = useState<DialogView>("none");
  const [article, setArticle] = useState<NewsArticle | null>(null);
  return {
    view,
    article,
    show: (next: Exclude<DialogView, "none" | "news">) => setView(next),
    showArticle: (next: NewsArticle) => {
      setArticle(next);
      setView("news");
    },
    close: () => setView("none"),
  };
}

export type Dialog = ReturnType<typeof useDialog>;
