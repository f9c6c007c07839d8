import { NewsCarousel, type NewsArticle } from "../news";
import { useLocale } from "./LocaleContext";

interface NewsSceneProps {
  articles: NewsArticle[];
  dialogOpen: boolean;
  reducedEffects: boolean;
  onOpenArticle: (article: NewsArticle) => void;
}

export function NewsScene({ articles, dialogOpen, reducedEffects, onOpenArticle }: NewsSceneProps) {
  const { language } = useLocale();
  return (
    <main className="scene">
      <NewsCarousel
        articles={articles}
        dialogOpen={dialogOpen}
        reducedEffects={reducedEffects}
        language={language}
        onOpen={onOpenArticle}
      />
    </main>
  );
}
