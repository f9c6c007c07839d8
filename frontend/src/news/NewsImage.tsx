import { ImageOff } from "lucide-react";
import { useState } from "react";
import type { NewsArticle } from "./newsFeed";

export interface NewsImageProps {
  article: NewsArticle;
  /** Shown under the title when the picture cannot be loaded ("Image unavailable"). */
  fallbackText: string;
}

export function NewsImage({ article, fallbackText }: NewsImageProps) {
  // The failure belongs to one picture address: a new address gets a fresh attempt.
  const [failedImage, setFailedImage] = useState<string | null>(null);
  if (failedImage === article.image) {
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
      onError={() => setFailedImage(article.image)}
    />
  );
}
