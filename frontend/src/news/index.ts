export { MAX_ARTICLES, MAX_FEED_BYTES, parseNewsFeed, validateNewsUrl, type NewsArticle } from "./newsFeed";
export { fetchNewsText, newsCacheKey, readCachedNews, refreshNews } from "./newsSource";
export { sampleNews } from "./sampleNews";
export { NewsImage } from "./NewsImage";
export { NewsCarousel } from "./NewsCarousel";
export { SLIDE_DURATION_MS } from "./useSlideshow";
