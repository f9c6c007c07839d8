import { ImageOff } from "lucide-react";
import { useState } from "react";
import type { NewsArticle } from "./newsFeed";

export interface NewsImageProps {
  article: NewsArticle;
  /** Shown under the title when the picture cannot be loaded ("Image unavailable"). */
  fallbackText: string;
}

export function NewsImage({ article, fallbackText }: NewsImageProps) {
  // Every change of the address earns a fresh attempt, also a return to one that failed before:
  // the carousel cycles through its articles, and a server may have recovered since.
  const [shownImage, setShownImage] = useState(article.image);
  const [failed, setFailed] = useState(false);
  if (shownImage !== article.image) {
    setShownImage(article.image);
    setFailed(false);
  }
  if (failed && shownImage === article.image) {
    return (
      <div className="news-image-fallback" role="img" aria-label={article.title}>
        <ImageOff size={30} aria-hidden="true" />
        <strong>{article.title}</strong>
        <span>{fallbackText}</span>
      </div>
    );
  }
  return (
    <img
      className="news-image"
      src={article.image}
      alt={article.title}
      referrerPolicy="no-referrer"
      draggable={false}
      onError={() => setFailed(true)}
    />
  );
}
