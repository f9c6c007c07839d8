// The news feed format and its rules. A feed is accepted whole or not at all.

export interface NewsArticle {
  id: string;
  title: string;
  body: string;
  /** Absolute https URL on the feed's origin (or a built-in data address for the samples). */
  image: string;
  date?: string;
}

export const MAX_FEED_BYTES = 262_144;
export const MAX_ARTICLES = 12;
const MAX_URL_LENGTH = 2_048;
const ID_PATTERN = /^[a-zA-Z0-9_-]{1,80}$/;
const DATE_PATTERN = /^\d{4}-\d{2}-\d{2}$/;
// Any Unicode space or line break, C0 controls and DEL.
// eslint-disable-next-line no-control-regex -- control characters are exactly what it looks for
const UNSAFE_URL_CHARACTER = /[\s\u0000-\u001f\u007f]/u;

const TEXT_LIMITS = [
  ["title", 160],
  ["body", 16_000],
  ["image", MAX_URL_LENGTH],
] as const;

/** Parses an absolute https URL without credentials; fails with the feed rules' messages. */
export function validateNewsUrl(value: unknown): URL {
  if (typeof value !== "string" || value.length > MAX_URL_LENGTH || UNSAFE_URL_CHARACTER.test(value)) {
    throw new Error("Invalid news URL.");
  }
  const url = new URL(value);
  if (url.protocol !== "https:" || url.hostname === "" || url.username !== "" || url.password !== "") {
    throw new Error("News URLs must use HTTPS without credentials.");
  }
  return url;
}

export function utf8Length(text: string): number {
  return new TextEncoder().encode(text).length;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function isCalendarDate(text: string): boolean {
  if (!DATE_PATTERN.test(text)) return false;
  const [year, month, day] = text.split("-").map(Number);
  const date = new Date(0);
  date.setUTCFullYear(year, month - 1, day);
  return date.getUTCFullYear() === year && date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

function isBlank(text: string): boolean {
  return text.trim() === "";
}

function readArticle(entry: unknown, feed: URL, seenIds: Set<string>): NewsArticle {
  if (!isRecord(entry) || typeof entry.id !== "string" || !ID_PATTERN.test(entry.id) || seenIds.has(entry.id)) {
    throw new Error("News articles need unique IDs.");
  }
  seenIds.add(entry.id);
  for (const [member, limit] of TEXT_LIMITS) {
    const value = entry[member];
    if (typeof value !== "string" || isBlank(value) || value.length > limit) {
      throw new Error(`Invalid news ${member}.`);
    }
  }
  const { id, title, body, image, date } = entry as Record<string, string> & { date?: unknown };
  if (date !== undefined && date !== null && (typeof date !== "string" || !isCalendarDate(date))) {
    throw new Error("Invalid news date.");
  }
  if (UNSAFE_URL_CHARACTER.test(image)) throw new Error("Invalid news image.");
  const resolved = validateNewsUrl(new URL(image, feed).href);
  if (resolved.origin !== feed.origin) throw new Error("News images must use the feed's origin.");
  const article: NewsArticle = { id, title, body, image: resolved.href };
  if (typeof date === "string") article.date = date;
  return article;
}

/** Validates a raw feed text against the configured feed URL and gives its articles in order. */
export function parseNewsFeed(text: string, feedUrl: string): NewsArticle[] {
  if (utf8Length(text) > MAX_FEED_BYTES) throw new Error("News feed is too large.");
  const doc: unknown = JSON.parse(text);
  if (!isRecord(doc) || doc.schema !== 1) throw new Error("Unsupported news feed.");
  const feed = validateNewsUrl(feedUrl);
  const items = doc.items;
  if (!Array.isArray(items) || items.length > MAX_ARTICLES) {
    throw new Error(`News must contain at most ${MAX_ARTICLES} articles.`);
  }
  const seenIds = new Set<string>();
  return items.map((entry) => readArticle(entry, feed, seenIds));
}
