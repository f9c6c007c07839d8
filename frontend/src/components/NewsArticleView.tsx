import { useLocale } from "../i18n/LocaleContext";
import { NewsImage, type NewsArticle } from "../news";

/** The long date of a feed date, taken at local noon so that no time zone moves it to another day. */
function longDate(date: string, language: string): string {
  const [year, month, day] = date.split("-").map(Number);
  return new Date(year, month - 1, day, 12).toLocaleDateString(language, { dateStyle: "long" });
}

export function NewsArticleView({ article }: { article: NewsArticle }) {
  const { t, language } = useLocale();
  return (
    <article>
      <div className="news-article-media">
        <NewsImage article={article} fallbackText={t("imageUnavailable")} />
      </div>
      <div className="news-article-text">
        {article.date && (
          <time className="news-article-date" dateTime={article.date}>
            {longDate(article.date, language)}
          </time>
        )}
        <h2 id="dialog-heading" className="dialog-heading">
          {article.title}
        </h2>
        <p className="news-article-body">{article.body}</p>
      </div>
    </article>
  );
}
