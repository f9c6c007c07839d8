import { afterEach, describe, expect, it, vi } from "vitest";
import { sampleNews } from "./sampleNews";
import { fetchNewsText, newsCacheKey, readCachedNews, refreshNews } from "./newsSource";

const FEED = "https://news.example.com/feed.json";
const GOOD = JSON.stringify({ schema: 1, items: [{ id: "one", title: "One", body: "Body", image: "one.png" }] });

afterEach(() => {
  window.localStorage.clear();
  delete window.__ZELKU_SHELL__;
  vi.unstubAllGlobals();
});

// Serves `body` in pieces through a real stream, as a network response would arrive.
function streamed(pieces: (string | Uint8Array)[], init: ResponseInit = {}): Response {
  const encoder = new TextEncoder();
  const stream = new ReadableStream<Uint8Array>({
    start(controller) {
      for (const piece of pieces) controller.enqueue(typeof piece === "string" ? encoder.encode(piece) : piece);
      controller.close();
    },
  });
  return new Response(stream, { status: 200, ...init });
}

describe("fetchNewsText in the browser preview", () => {
  it("requests without credentials, refusing redirects and revalidating the cache", async () => {
    const fetch = vi.fn(async () => streamed(["{\"schema\":", "1,\"items\":[]}"]));
    vi.stubGlobal("fetch", fetch);
    await expect(fetchNewsText(FEED, false)).resolves.toBe('{"schema":1,"items":[]}');
    const [url, init] = fetch.mock.calls[0] as unknown as [URL, RequestInit];
    expect(String(url)).toBe(FEED);
    expect(init).toMatchObject({ credentials: "omit", redirect: "error", cache: "no-cache" });
    expect(init.signal).toBeInstanceOf(AbortSignal);
  });

  it.each([
    ["a failed status", () => new Response("nope", { status: 503 }), "News feed is unavailable."],
    ["a declared length over the limit", () => new Response("{}", { headers: { "Content-Length": "262145" } }), "News feed is unavailable."],
    ["no body", () => new Response(null, { status: 200 }), "Empty news response."],
    ["a body over the limit", () => streamed(["x".repeat(200_000), "x".repeat(62_145)]), "News feed is too large."],
    ["invalid UTF-8", () => streamed([new Uint8Array([0x7b, 0xc3, 0x28, 0x7d])]), "The encoded data was not valid"],
  ])("fails on %s", async (_case, respond, message) => {
    vi.stubGlobal("fetch", vi.fn(async () => respond()));
    await expect(fetchNewsText(FEED, false)).rejects.toThrow(message);
  });

  it("accepts a body of exactly 262,144 bytes", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => streamed(["x".repeat(131_072), "x".repeat(131_072)])));
    await expect(fetchNewsText(FEED, false)).resolves.toHaveLength(262_144);
  });

  it("never requests a feed URL that is not https", async () => {
    const fetch = vi.fn();
    vi.stubGlobal("fetch", fetch);
    await expect(fetchNewsText("http://news.example.com/feed.json", false)).rejects.toThrow("News URLs must use HTTPS without credentials.");
    expect(fetch).not.toHaveBeenCalled();
  });
});

describe("refreshNews and readCachedNews", () => {
  it("caches an accepted feed and reads it back at the next start", async () => {
    vi.stubGlobal("fetch", vi.fn(async () => streamed([GOOD])));
    const articles = await refreshNews("myrrowzelku", FEED, false);
    expect(articles.map((article) => article.image)).toEqual(["https://news.example.com/one.png"]);
    expect(window.localStorage.getItem("zelku-launcher:myrrowzelku:news:v1:https://news.example.com/feed.json")).toBe(GOOD);
    expect(readCachedNews("myrrowzelku", FEED, sampleNews)).toEqual(articles);
  });

  it("keeps the cache when a refresh is rejected", async () => {
    window.localStorage.setItem(newsCacheKey("g", FEED), GOOD);
    vi.stubGlobal("fetch", vi.fn(async () => streamed([JSON.stringify({ schema: 1, items: [{ id: "x" }] })])));
    await expect(refreshNews("g", FEED, false)).rejects.toThrow("Invalid news title.");
    expect(window.localStorage.getItem(newsCacheKey("g", FEED))).toBe(GOOD);
  });

  it("falls back to the samples for a cache that no longer passes the rules", () => {
    window.localStorage.setItem(newsCacheKey("g", FEED), JSON.stringify({ schema: 2, items: [] }));
    expect(readCachedNews("g", FEED, sampleNews)).toBe(sampleNews);
    expect(readCachedNews("g", null, sampleNews)).toBe(sampleNews);
  });

  it("inside the shell takes the text from get_news, and null means not configured", async () => {
    let reply: string | null = GOOD;
    window.__ZELKU_SHELL__ = { ipc: async (message: string) => (JSON.parse(message).cmd === "get_news" ? JSON.stringify(reply) : "null") };
    vi.resetModules();
    const news = await import("./newsSource");
    await expect(news.refreshNews("g", FEED, true)).resolves.toHaveLength(1);
    reply = null;
    await expect(news.refreshNews("g", FEED, true)).rejects.toThrow("News is not configured.");
    expect(window.localStorage.getItem(newsCacheKey("g", FEED))).toBe(GOOD);
  });
});

describe("sampleNews", () => {
  it("holds three built-in articles with pictures inside the page", () => {
    expect(sampleNews.map((article) => article.id)).toEqual(["sample-zelku", "sample-community", "sample-update"]);
    for (const article of sampleNews) {
      expect(article.image).toMatch(/^data:image\/svg\+xml/);
      expect(article.body.split("\n\n")).toHaveLength(2);
      expect(article.body).toMatch(/sample/i);
      expect(article.date).toBeUndefined();
    }
  });
});
