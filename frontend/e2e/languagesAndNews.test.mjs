import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { screenshotPath, startBrowser } from "./support/browser.mjs";
import { defaultReplies, installedStatus } from "./support/fakeShell.mjs";
import { calls, release, settle } from "./support/pageTools.mjs";

const FEED_URL = "https://releases.myrrowzelku.games/news/feed.json";
const NEWS_CACHE_KEY = `zelku-launcher:myrrowzelku:news:v1:${FEED_URL}`;

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

const article = (id, title, change = {}) => ({
  id,
  title,
  body: `${title}.\n\nSecond paragraph.`,
  image: `/news/${id}.png`,
  date: "2025-04-30",
  ...change,
});
const feed = (items) => JSON.stringify({ schema: 1, items });

describe("languages", () => {
  test("the native list decides: pt_BR gives pt-BR", async () => {
    const { page, close } = await browser.openPage({
      replies: defaultReplies({ get_system_languages: { value: ["pt_BR"] } }),
      locale: "de-DE",
    });
    try {
      await settle(page);
      assert.equal(await page.evaluate(() => document.documentElement.lang), "pt-BR");
      assert.equal(await page.locator(".language-code").textContent(), "PT-BR");
      assert.equal(await page.evaluate(() => document.title), "Myrrow Zelku");
      await page.screenshot({ path: screenshotPath("language-pt-BR-1180x780") });
    } finally {
      await close();
    }
  });

  test("a native list that comes after 2 s is ignored in favour of the browser's", async () => {
    const { page, close } = await browser.openPage({
      replies: defaultReplies({ get_system_languages: "hold" }),
      locale: "de-DE",
      waitForApp: false,
    });
    try {
      await page.waitForFunction(() => window.__fake?.held.length === 1);
      await page.clock.runFor(1_999);
      assert.equal(await page.locator(".app-shell").count(), 0, "nothing is shown before the languages are known");
      await page.clock.runFor(1);
      await page.locator(".app-shell").waitFor();
      await settle(page);
      await page.evaluate(() => window.__fake.release("get_system_languages", { value: ["fr-FR"] }));
      await settle(page);
      assert.equal(await page.evaluate(() => document.documentElement.lang), "de");
    } finally {
      await close();
    }
  });

  test("the picker moves by keys, finds by letter and stores the choice", async () => {
    const { page, close } = await browser.openPage({ replies: defaultReplies() });
    try {
      await settle(page);
      const trigger = page.getByRole("button", { name: "Language" });
      await trigger.click();
      const focused = () => page.evaluate(() => document.activeElement.textContent.trim());
      assert.equal(await focused(), "English");
      await page.keyboard.press("ArrowUp");
      assert.equal(await focused(), "Español (Argentina)");
      await page.keyboard.press("ArrowDown");
      assert.equal(await focused(), "English");
      await page.keyboard.press("p");
      assert.equal(await focused(), "Português");
      await page.keyboard.press("p");
      assert.equal(await focused(), "Polski");
      await page.screenshot({ path: screenshotPath("language-menu-1180x780") });
      await page.keyboard.press("Enter");
      await settle(page);

      assert.equal(await page.getByRole("menu").count(), 0);
      assert.equal(await page.evaluate(() => document.documentElement.lang), "pl");
      assert.equal(await page.evaluate(() => document.activeElement.className.includes("language-trigger")), true);
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("zelku-launcher:myrrowzelku:preferences:v1")));
      assert.equal(stored.language, "pl");

      await page.locator(".language-trigger").click();
      await page.keyboard.press("Escape");
      assert.equal(await page.getByRole("menu").count(), 0);
    } finally {
      await close();
    }
  });
});

describe("news", () => {
  test("an accepted feed is shown, cached and kept over a later invalid one", async () => {
    const good = feed([article("first-news", "Harbour lights"), article("second-news", "Engines wake")]);
    const { page, close } = await browser.openPage({ replies: defaultReplies({ get_news: { value: good } }) });
    try {
      await settle(page);
      assert.equal(await page.getByRole("button", { name: "Read news: Harbour lights" }).count(), 1);
      assert.equal(await page.evaluate((key) => localStorage.getItem(key), NEWS_CACHE_KEY), good);

      await page.getByRole("button", { name: "Read news: Harbour lights" }).click();
      const dialog = page.getByRole("dialog", { name: "Harbour lights" });
      assert.match(await dialog.locator(".news-article-date").textContent(), /April 30, 2025/);
      assert.equal(await dialog.locator(".news-article-body").textContent(), "Harbour lights.\n\nSecond paragraph.");
      await page.screenshot({ path: screenshotPath("news-dialog-1180x780") });
      await page.keyboard.press("Escape");

      // The next start shows the cached feed although the fresh one breaks a rule.
      const duplicate = feed([article("same", "One"), article("same", "Two")]);
      await page.evaluate((text) => window.__fake.script("get_news", { value: text }), duplicate);
      await page.reload();
      await page.locator(".app-shell").waitFor();
      await settle(page);
      assert.ok((await calls(page, "get_news")) >= 1);
      assert.equal(await page.getByRole("button", { name: "Read news: Harbour lights" }).count(), 1);
      assert.equal(await page.evaluate((key) => localStorage.getItem(key), NEWS_CACHE_KEY), good);
    } finally {
      await close();
    }
  });

  test("an invalid first feed leaves the samples and reports nothing", async () => {
    const tooMany = feed(Array.from({ length: 13 }, (_, index) => article(`item-${index}`, `Item ${index}`)));
    const { page, close } = await browser.openPage({ replies: defaultReplies({ get_news: { value: tooMany } }) });
    try {
      await settle(page);
      assert.equal(await page.locator(".news-indicator").count(), 3);
      assert.equal(await page.locator(".feedback").count(), 0);
      assert.equal(await page.evaluate((key) => localStorage.getItem(key), NEWS_CACHE_KEY), null);
    } finally {
      await close();
    }
  });

  test("the carousel advances every 5 s, not while hovered, and the refresh waits a minute", async () => {
    const { page, close } = await browser.openPage({ replies: defaultReplies({ get_news: "hold", get_status: { value: installedStatus() } }) });
    try {
      await settle(page);
      const carousel = page.locator(".news-carousel");
      assert.equal(await carousel.getAttribute("data-current"), "0");
      await page.clock.runFor(5_100);
      assert.equal(await carousel.getAttribute("data-current"), "1");

      await page.locator(".news-picture").hover();
      await page.clock.runFor(6_000);
      assert.equal(await carousel.getAttribute("data-current"), "1");
      await page.mouse.move(5, 5);
      await page.clock.runFor(5_100);
      assert.equal(await carousel.getAttribute("data-current"), "2");

      // One refresh at a time: the held one blocks another; after it ends, a return within the
      // minute does not refresh again.
      await release(page, "get_news", { value: null });
      await page.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
      await settle(page);
      assert.equal(await calls(page, "get_news"), 1);
    } finally {
      await close();
    }
  });

  test("with reduced motion the carousel stands still and its pause toggle is disabled", async () => {
    const { page, close } = await browser.openPage({ replies: defaultReplies(), reducedMotion: "reduce" });
    try {
      await settle(page);
      await page.clock.runFor(11_000);
      assert.equal(await page.locator(".news-carousel").getAttribute("data-current"), "0");
      const toggle = page.locator(".news-pause");
      assert.equal(await toggle.isDisabled(), true);
      assert.equal(await toggle.getAttribute("title"), "Automatic slideshow is off with reduced motion");
    } finally {
      await close();
    }
  });
});
