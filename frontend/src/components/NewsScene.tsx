import { NewsCarousel, type NewsArticle } from "../news";

interface NewsSceneProps {
  articles: NewsArticle[];
  dialogOpen: boolean;
  reducedEffects: boolean;
  onOpenArticle: (article: NewsArticle) => void;
}

export function NewsScene({ articles, dialogOpen, reducedEffects, onOpenArticle }: NewsSceneProps) {
  return (
    <main className="scene">
      <NewsCarousel
        articles={articles}
        dialogOpen={dialogOpen}
        reducedEffects={reducedEffects}
        onOpen={onOpenArticle}
      />
    </main>
  );
}
