import { describe, expect, it } from "vitest";
import { parseNewsFeed, validateNewsUrl } from "./newsFeed";

const FEED = "https://news.example.com:8443/zelku/feed.json";

function article(overrides: Record<string, unknown> = {}): Record<string, unknown> {
  return { id: "a-1", title: "Patch 1.2", body: "Line one\nLine two", image: "img/patch.png", ...overrides };
}

function feed(items: unknown[], extra: Record<string, unknown> = {}): string {
  return JSON.stringify({ schema: 1, items, ...extra });
}

describe("validateNewsUrl", () => {
  it.each([
    ["https://news.example.com/feed.json"],
    ["https://127.0.0.1:8443/a?b=c#d"],
  ])("accepts %s", (url) => {
    expect(validateNewsUrl(url).href).toBe(url);
  });

  it.each([
    [42, "Invalid news URL."],
    ["https://x.example/a b", "Invalid news URL."],
    ["https://x.example/\u00a0", "Invalid news URL."],
    ["https://x.example/\u2028", "Invalid news URL."],
    ["https://x.example/\u0007", "Invalid news URL."],
    ["https://x.example/\u007f", "Invalid news URL."],
    ["https://x.example/" + "a".repeat(2_031), "Invalid news URL."],
    ["http://x.example/feed.json", "News URLs must use HTTPS without credentials."],
    ["https://user@x.example/feed.json", "News URLs must use HTTPS without credentials."],
    ["https://:secret@x.example/feed.json", "News URLs must use HTTPS without credentials."],
    ["file:///etc/passwd", "News URLs must use HTTPS without credentials."],
  ])("refuses case %#", (url, message) => {
    expect(() => validateNewsUrl(url)).toThrow(message);
  });

  it("passes on the URL parser's own failure", () => {
    expect(() => validateNewsUrl("not a url".replace(/ /g, ""))).toThrow(TypeError);
  });
});

describe("parseNewsFeed", () => {
  it("keeps articles in order with resolved images and dates only when given", () => {
    const articles = parseNewsFeed(
      feed([
        article({ date: "2024-02-29", extra: "ignored" }),
        article({ id: "b_2", image: "/pictures/b.png", date: null }),
        article({ id: "c", image: "https://news.example.com:8443/c.png" }),
      ]),
      FEED,
    );
    expect(articles).toEqual([
      { id: "a-1", title: "Patch 1.2", body: "Line one\nLine two", image: "https://news.example.com:8443/zelku/img/patch.png", date: "2024-02-29" },
      { id: "b_2", title: "Patch 1.2", body: "Line one\nLine two", image: "https://news.example.com:8443/pictures/b.png" },
      { id: "c", title: "Patch 1.2", body: "Line one\nLine two", image: "https://news.example.com:8443/c.png" },
    ]);
    expect("date" in articles[1]).toBe(false);
  });

  it("accepts an empty list and twelve articles", () => {
    expect(parseNewsFeed(feed([]), FEED)).toEqual([]);
    const twelve = Array.from({ length: 12 }, (_, index) => article({ id: `n${index}` }));
    expect(parseNewsFeed(feed(twelve), FEED)).toHaveLength(12);
  });

  it("accepts exactly 262,144 bytes and refuses one more", () => {
    const base = feed([], { padding: "" });
    // "é" is two bytes in UTF-8: the limit counts bytes, not characters.
    const fill = 262_144 - base.length;
    const exact = feed([], { padding: "é".repeat(fill / 2) });
    expect(new TextEncoder().encode(exact).length).toBe(262_144);
    expect(parseNewsFeed(exact, FEED)).toEqual([]);
    const over = feed([], { padding: "é".repeat(fill / 2) + "x" });
    expect(() => parseNewsFeed(over, FEED)).toThrow("News feed is too large.");
  });

  const rejected: [string, string, string][] = [
    ["schema 2", JSON.stringify({ schema: 2, items: [] }), "Unsupported news feed."],
    ["schema as text", JSON.stringify({ schema: "1", items: [] }), "Unsupported news feed."],
    ["a document that is not an object", "[1]", "Unsupported news feed."],
    ["items missing", JSON.stringify({ schema: 1 }), "News must contain at most 12 articles."],
    ["13 articles", feed(Array.from({ length: 13 }, (_, index) => article({ id: `n${index}` }))), "News must contain at most 12 articles."],
    ["a duplicate id", feed([article(), article()]), "News articles need unique IDs."],
    ["an id with a dot", feed([article({ id: "a.b" })]), "News articles need unique IDs."],
    ["an id of 81 characters", feed([article({ id: "a".repeat(81) })]), "News articles need unique IDs."],
    ["an entry that is not an object", feed(["a-1"]), "News articles need unique IDs."],
    ["a blank title", feed([article({ title: " \n\t" })]), "Invalid news title."],
    ["a title of 161 characters", feed([article({ title: "t".repeat(161) })]), "Invalid news title."],
    ["a body that is not a text", feed([article({ body: 5 })]), "Invalid news body."],
    ["a body of 16,001 characters", feed([article({ body: "b".repeat(16_001) })]), "Invalid news body."],
    ["a missing image", feed([article({ image: undefined })]), "Invalid news image."],
    ["an image with a space", feed([article({ image: "img/a b.png" })]), "Invalid news image."],
    ["the date 2023-02-29", feed([article({ date: "2023-02-29" })]), "Invalid news date."],
    ["a date with a time", feed([article({ date: "2024-01-01T00:00" })]), "Invalid news date."],
    ["a numeric date", feed([article({ date: 20240101 })]), "Invalid news date."],
    ["an image on another host", feed([article({ image: "https://cdn.example.com/a.png" })]), "News images must use the feed's origin."],
    ["an image on another port", feed([article({ image: "https://news.example.com/a.png" })]), "News images must use the feed's origin."],
    ["a plain http image", feed([article({ image: "http://news.example.com:8443/a.png" })]), "News URLs must use HTTPS without credentials."],
    ["a protocol-relative image on another host", feed([article({ image: "//evil.example/a.png" })]), "News images must use the feed's origin."],
    ["a script address as image", feed([article({ image: "javascript:alert(1)" })]), "News URLs must use HTTPS without credentials."],
    ["a later bad article", feed([article(), article({ id: "z", title: "" })]), "Invalid news title."],
  ];

  it.each(rejected)("rejects the whole feed for %s", (_case, text, message) => {
    expect(() => parseNewsFeed(text, FEED)).toThrow(message);
  });

  it("refuses a feed URL that is not https", () => {
    expect(() => parseNewsFeed(feed([]), "http://news.example.com/feed.json")).toThrow("News URLs must use HTTPS without credentials.");
  });

  it("passes on JSON syntax errors", () => {
    expect(() => parseNewsFeed("{schema:1}", FEED)).toThrow(SyntaxError);
  });
});
