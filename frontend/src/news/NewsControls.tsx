import { Pause, Play } from "lucide-react";
import type { RefObject } from "react";
import { useLocale } from "../i18n/LocaleContext";
import type { NewsArticle } from "./newsFeed";

interface NewsControlsProps {
  articles: NewsArticle[];
  current: number;
  /** Attached to the current indicator's fill, which the slideshow widens. */
  fill: RefObject<HTMLSpanElement | null>;
  userPaused: boolean;
  /** Reduced effects or reduced motion: the slideshow never advances and cannot be resumed. */
  motionOff: boolean;
  onSelect: (index: number) => void;
  onTogglePause: () => void;
}

/** One indicator per article, which also picks it, and the pause toggle at the right. */
export function NewsControls({ articles, current, fill, userPaused, motionOff, onSelect, onTogglePause }: NewsControlsProps) {
  const { t } = useLocale();
  const pauseLabel = userPaused ? t("resumeNews") : t("pauseNews");
  return (
    <div className="news-controls">
      <div className="news-indicators" role="group" aria-label={t("chooseNews")}>
        {articles.map((entry, index) => (
          <button
            key={entry.id}
            type="button"
            className="news-indicator"
            aria-label={t("showNews", { number: index + 1, title: entry.title })}
            aria-current={index === current ? "true" : undefined}
            onClick={() => onSelect(index)}
          >
            <span className="news-indicator-track">
              {index === current && <span className="news-indicator-fill" ref={fill} />}
            </span>
          </button>
        ))}
      </div>
      <button
        type="button"
        className="news-pause glass"
        aria-label={pauseLabel}
        aria-pressed={userPaused}
        disabled={motionOff}
        title={motionOff ? t("newsMotionOff") : pauseLabel}
        onClick={onTogglePause}
      >
        {userPaused || motionOff ? <Play size={12} aria-hidden="true" /> : <Pause size={12} aria-hidden="true" />}
      </button>
    </div>
  );
}
