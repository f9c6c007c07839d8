// Getting the feed text (through the launcher core, or directly in the browser preview), caching
// the last accepted text, and reading the cache back at start.
import { getNews } from "../shell/commands";
import { readStored, storageKey, writeStored } from "../storage/safeStorage";
import { MAX_FEED_BYTES, parseNewsFeed, validateNewsUrl, type NewsArticle } from "./newsFeed";

export const NEWS_FETCH_TIMEOUT_MS = 10_000;

export function newsCacheKey(gameId: string, feedUrl: string): string {
  return storageKey(gameId, `news:v1:${feedUrl}`);
}

function declaredTooLarge(response: Response): boolean {
  const declared = response.headers.get("Content-Length");
  return declared !== null && Number(declared) > MAX_FEED_BYTES;
}

async function readCapped(body: ReadableStream<Uint8Array>): Promise<Uint8Array> {
  const reader = body.getReader();
  const pieces: Uint8Array[] = [];
  let total = 0;
  let finished = false;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      total += value.byteLength;
      if (total > MAX_FEED_BYTES) throw new Error("News feed is too large.");
      pieces.push(value);
    }
    finished = true;
  } finally {
    if (!finished) await reader.cancel().catch(() => undefined);
    reader.releaseLock();
  }
  const bytes = new Uint8Array(total);
  let offset = 0;
  for (const piece of pieces) {
    bytes.set(piece, offset);
    offset += piece.byteLength;
  }
  return bytes;
}

async function fetchInBrowser(feedUrl: string): Promise<string> {
  const url = validateNewsUrl(feedUrl);
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), NEWS_FETCH_TIMEOUT_MS);
  try {
    const response = await fetch(url, {
      credentials: "omit",
      redirect: "error",
      cache: "no-cache",
      signal: controller.signal,
    });
    if (!response.ok || declaredTooLarge(response)) throw new Error("News feed is unavailable.");
    if (response.body === null) throw new Error("Empty news response.");
    const bytes = await readCapped(response.body);
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } finally {
    clearTimeout(timer);
  }
}

/** The raw feed text; null when no feed is configured. */
export async function fetchNewsText(feedUrl: string | null, insideShell: boolean): Promise<string | null> {
  if (insideShell) return getNews();
  if (feedUrl === null) return null;
  return fetchInBrowser(feedUrl);
}

/** Fetches and validates the feed; only an accepted text replaces the cache. */
export async function refreshNews(gameId: string, feedUrl: string | null, insideShell: boolean): Promise<NewsArticle[]> {
  const text = await fetchNewsText(feedUrl, insideShell);
  if (text === null || feedUrl === null) throw new Error("News is not configured.");
  const articles = parseNewsFeed(text, feedUrl);
  writeStored(newsCacheKey(gameId, feedUrl), text);
  return articles;
}

/** The cached feed, validated again by today's rules, or the fallback. */
export function readCachedNews(gameId: string, feedUrl: string | null, fallback: NewsArticle[]): NewsArticle[] {
  if (feedUrl === null) return fallback;
  const text = readStored(newsCacheKey(gameId, feedUrl));
  if (text === null) return fallback;
  try {
    return parseNewsFeed(text, feedUrl);
  } catch {
    return fallback;
  }
}
