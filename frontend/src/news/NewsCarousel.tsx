import { useState, type KeyboardEvent, type PointerEvent } from "react";
import { useLocale } from "../i18n/LocaleContext";
import { NewsControls } from "./NewsControls";
import { NewsImage } from "./NewsImage";
import type { NewsArticle } from "./newsFeed";
import { usePageHidden } from "./usePageHidden";
import { useReducedMotion } from "./useReducedMotion";
import { useSlideshow } from "./useSlideshow";
import "./NewsCarousel.css";

export interface NewsCarouselProps {
  articles: NewsArticle[];
  dialogOpen: boolean;
  reducedEffects: boolean;
  onOpen: (article: NewsArticle) => void;
}

/**
 * The news as a slideshow of pictures. It stands still while the user paused it, while the mouse
 * is over the picture or the picture has the focus, while the page is hidden or a dialog is open,
 * and with reduced effects or reduced motion.
 */
export function NewsCarousel({ articles, dialogOpen, reducedEffects, onOpen }: NewsCarouselProps) {
  const { t } = useLocale();
  const [userPaused, setUserPaused] = useState(false);
  const [mouseOver, setMouseOver] = useState(false);
  const [focused, setFocused] = useState(false);
  const hidden = usePageHidden();
  const reducedMotion = useReducedMotion();
  const motionOff = reducedEffects || reducedMotion;
  const stopped = userPaused || mouseOver || focused || hidden || dialogOpen || motionOff;
  const { current, moveTo, fill } = useSlideshow(articles, stopped);
  const count = articles.length;

  if (count === 0) {
    return (
      <section className="news-empty glass" aria-label={t("gameNews")}>
        <p>{t("noNews")}</p>
      </section>
    );
  }

  const article = articles[current];

  const onPictureKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    const targets: Record<string, number> = { ArrowLeft: current - 1, ArrowRight: current + 1, Home: 0, End: count - 1 };
    if (!(event.key in targets)) return;
    event.preventDefault();
    moveTo(targets[event.key]);
  };

  const onPointer = (over: boolean) => (event: PointerEvent<HTMLButtonElement>) => {
    if (event.pointerType === "mouse") setMouseOver(over);
  };

  return (
    <section
      className="news-carousel"
      aria-label={t("gameNews")}
      aria-roledescription={t("carousel")}
      data-current={current}
      data-paused={stopped}
    >
      <button
        type="button"
        className="news-picture"
        aria-label={t("readNews", { title: article.title })}
        onClick={() => onOpen(article)}
        onKeyDown={onPictureKeyDown}
        onPointerEnter={onPointer(true)}
        onPointerLeave={onPointer(false)}
        onFocus={() => setFocused(true)}
        onBlur={() => setFocused(false)}
      >
        <NewsImage article={article} fallbackText={t("imageUnavailable")} />
      </button>
      {count >= 2 && (
        <NewsControls
          articles={articles}
          current={current}
          fill={fill}
          userPaused={userPaused}
          motionOff={motionOff}
          onSelect={moveTo}
          onTogglePause={() => setUserPaused((paused) => !paused)}
        />
      )}
    </section>
  );
}
