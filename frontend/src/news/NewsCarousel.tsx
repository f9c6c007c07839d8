import { Pause, Play } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { useLocale } from "../i18n/LocaleContext";
import { NewsImage } from "./NewsImage";
import type { NewsArticle } from "./newsFeed";
import "./NewsCarousel.css";

export const SLIDE_DURATION_MS = 5_000;

export interface NewsCarouselProps {
  articles: NewsArticle[];
  dialogOpen: boolean;
  reducedEffects: boolean;
  onOpen: (article: NewsArticle) => void;
}

function useDocumentHidden(): boolean {
  const [hidden, setHidden] = useState(() => document.visibilityState === "hidden");
  useEffect(() => {
    const update = () => setHidden(document.visibilityState === "hidden");
    document.addEventListener("visibilitychange", update);
    return () => document.removeEventListener("visibilitychange", update);
  }, []);
  return hidden;
}

const REDUCED_MOTION = "(prefers-reduced-motion: reduce)";

function useReducedMotion(): boolean {
  const query = useMemo(() => (typeof window.matchMedia === "function" ? window.matchMedia(REDUCED_MOTION) : null), []);
  const [reduced, setReduced] = useState(() => query?.matches ?? false);
  useEffect(() => {
    if (query === null) return;
    const update = () => setReduced(query.matches);
    update();
    query.addEventListener("change", update);
    return () => query.removeEventListener("change", update);
  }, [query]);
  return reduced;
}

export function NewsCarousel({ articles, dialogOpen, reducedEffects, onOpen }: NewsCarouselProps) {
  const { t } = useLocale();
  const count = articles.length;
  const [position, setPosition] = useState(0);
  const [shownArticles, setShownArticles] = useState(articles);
  const [userPaused, setUserPaused] = useState(false);
  const [mouseOver, setMouseOver] = useState(false);
  const [focused, setFocused] = useState(false);
  const hidden = useDocumentHidden();
  const reducedMotion = useReducedMotion();
  const elapsed = useRef(0);
  const fill = useRef<HTMLSpanElement>(null);

  // A new list of articles starts again at the first one.
  if (shownArticles !== articles) {
    setShownArticles(articles);
    setPosition(0);
  }
  useEffect(() => {
    elapsed.current = 0;
    if (fill.current !== null) fill.current.style.width = "0px";
  }, [articles]);

  const current = Math.max(0, Math.min(position, count - 1));
  const motionOff = reducedEffects || reducedMotion;
  const stopped = userPaused || mouseOver || focused || hidden || dialogOpen || motionOff;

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

  const pauseLabel = userPaused ? t("resumeNews") : t("pauseNews");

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
        <div className="news-controls">
          <div className="news-indicators" role="group" aria-label={t("chooseNews")}>
            {articles.map((entry, index) => (
              <button
                key={entry.id}
                type="button"
                className="news-indicator"
                aria-label={t("showNews", { number: index + 1, title: entry.title })}
                aria-current={index === current ? "true" : undefined}
                onClick={() => moveTo(index)}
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
            onClick={() => setUserPaused((paused) => !paused)}
          >
            {userPaused || motionOff ? <Play size={12} aria-hidden="true" /> : <Pause size={12} aria-hidden="true" />}
          </button>
        </div>
      )}
    </section>
  );
}
