import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startBrowser } from "./support/browser.mjs";
import { defaultReplies, installedStatus } from "./support/fakeShell.mjs";
import { settle } from "./support/pageTools.mjs";
import { loadTranslations } from "./support/translations.mjs";

// Every text the main button and the status line can show.
const BUTTON_KEYS = ["resume", "running", "updateGame", "play", "install", "installing", "verifying", "changingFolder", "updatingLauncher"];
const STATUS_KEYS = ["installing", "verifying", "changingFolder", "updatingLauncher", "runningStatus", "paused", "updateAvailable", "readyToPlay", "readyToInstall", "notInstalled"];

let browser;
let translations;
before(async () => {
  browser = await startBrowser();
  translations = await loadTranslations();
});
after(async () => {
  await browser?.close();
});

/**
 * Puts each text into the rendered element in turn, with the document in that text's language, and
 * lists the texts that are cut: wider than the element, taller than an element that hides its
 * overflow, ellipsised, or sticking out of the box around it.
 */
function cutTexts(page, selector, container, texts) {
  return page.evaluate(
    ([selector, container, texts]) => {
      const element = document.querySelector(selector);
      const outer = document.querySelector(container);
      const cut = [];
      for (const [language, text] of texts) {
        document.documentElement.lang = language;
        element.textContent = text;
        const style = getComputedStyle(element);
        const box = element.getBoundingClientRect();
        const around = outer.getBoundingClientRect();
        const clipped =
          element.scrollWidth > element.clientWidth ||
          (style.overflowY !== "visible" && element.scrollHeight > element.clientHeight) ||
          (style.textOverflow === "ellipsis" && style.whiteSpace === "nowrap") ||
          box.left < around.left - 0.5 ||
          box.right > around.right + 0.5 ||
          box.top < around.top - 0.5 ||
          box.bottom > around.bottom + 0.5;
        if (clipped) cut.push(`${language}: ${text}`);
      }
      return cut;
    },
    [selector, container, texts],
  );
}

describe("labels and status texts are never cut", () => {
  for (const width of [1180, 1000, 700]) {
    test(`at ${width} px every language's main button and status texts are shown whole`, async () => {
      const { page, close } = await browser.openPage({
        replies: defaultReplies({ get_status: { value: installedStatus() } }),
        viewport: { width, height: 780 },
      });
      try {
        await settle(page);
        const textsOf = (keys) =>
          Object.entries(translations).flatMap(([language, table]) => keys.map((key) => [language, table[key]]));
        assert.deepEqual(await cutTexts(page, ".play-label", ".play-button", textsOf(BUTTON_KEYS)), []);
        assert.deepEqual(await cutTexts(page, ".status-text", ".launch-status-row", textsOf(STATUS_KEYS)), []);
      } finally {
        await close();
      }
    });
  }
});
