import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startBrowser } from "./support/browser.mjs";
import { defaultReplies, installedStatus } from "./support/fakeShell.mjs";
import { playLabel, settle } from "./support/pageTools.mjs";
import { loadTranslations } from "./support/translations.mjs";

// Every text the main button and the status line can show.
const BUTTON_KEYS = ["resume", "running", "updateGame", "play", "install", "installing", "verifying", "changingFolder", "updatingLauncher"];
const STATUS_KEYS = ["installing", "verifying", "changingFolder", "updatingLauncher", "runningStatus", "paused", "updateAvailable", "readyToPlay", "readyToInstall", "notInstalled"];

// The smallest type each text may be set in and still be read at a glance.
const BUTTON_FLOOR_PX = 14;
const STATUS_FLOOR_PX = 8;

// The window's minimum width, one between it and the default, and the default; and the narrow
// single-column layout of the browser preview.
const WIDTHS = [780, 980, 1180, 700];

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
 * Installs in the page `window.fitProblems(selector, container, floor)`, which describes what is
 * wrong with the element's text as rendered now: a word whose letters lie on more than one line, a
 * word beside the element, the element outside the box around it, type below the floor.
 */
function installFitCheck(page) {
  return page.evaluate(() => {
    const outside = (inner, around) =>
      inner.left < around.left - 0.5 ||
      inner.right > around.right + 0.5 ||
      inner.top < around.top - 0.5 ||
      inner.bottom > around.bottom + 0.5;
    window.fitProblems = (selector, container, floor) => {
      const element = document.querySelector(selector);
      const node = element.firstChild;
      const text = node.textContent;
      const box = element.getBoundingClientRect();
      const size = parseFloat(getComputedStyle(element).fontSize);
      const wrong = [];
      if (size < floor) wrong.push(`type ${size}px`);
      if (element.scrollWidth > element.clientWidth) wrong.push("wider than its element");
      if (outside(box, document.querySelector(container).getBoundingClientRect())) wrong.push(`outside ${container}`);
      for (const match of text.matchAll(/\S+/g)) {
        const range = document.createRange();
        range.setStart(node, match.index);
        range.setEnd(node, match.index + match[0].length);
        const rects = [...range.getClientRects()].filter((rect) => rect.width > 0);
        const lines = new Set(rects.map((rect) => Math.round(rect.top)));
        if (lines.size > 1) wrong.push(`"${match[0]}" broken over ${lines.size} lines`);
        // A glyph box may be taller than its line, so only the sides count for a word.
        if (rects.some((rect) => rect.left < box.left - 0.5 || rect.right > box.right + 0.5)) wrong.push(`"${match[0]}" sticks out`);
      }
      return wrong.length === 0 ? [] : [`${document.documentElement.lang} "${text}": ${wrong.join(", ")}`];
    };
  });
}

/**
 * Puts each text into the rendered element in turn, with the document in that text's language, lets
 * the page react, and collects the problems of each and the type size each was set in.
 */
function fitReport(page, selector, container, floor, texts) {
  return page.evaluate(
    async ([selector, container, floor, texts]) => {
      const element = document.querySelector(selector);
      const problems = [];
      const sizes = [];
      for (const [language, text] of texts) {
        document.documentElement.lang = language;
        element.textContent = text;
        // The page reacts to a new text in an observer that runs as a microtask.
        for (let turn = 0; turn < 3; turn += 1) await Promise.resolve();
        problems.push(...window.fitProblems(selector, container, floor));
        sizes.push([language, text, parseFloat(getComputedStyle(element).fontSize)]);
      }
      return { problems, sizes };
    },
    [selector, container, floor, texts],
  );
}

const textsOf = (keys) => Object.entries(translations).flatMap(([language, table]) => keys.map((key) => [language, table[key]]));
const labelSize = (page) => page.evaluate(() => parseFloat(getComputedStyle(document.querySelector(".play-label")).fontSize));

describe("main button and status texts keep their words whole", () => {
  for (const width of WIDTHS) {
    test(`at ${width} px no word of any language is broken or cut, and the type stays at or above its floor`, async () => {
      const { page, close } = await browser.openPage({
        replies: defaultReplies({ get_status: { value: installedStatus() } }),
        viewport: { width, height: 780 },
      });
      try {
        await settle(page);
        // Every face loaded first, so that no font swaps in between a text and its measurement.
        await page.evaluate(() => Promise.all([...document.fonts].map((face) => face.load())));
        await installFitCheck(page);
        const fullButtonSize = await page.evaluate(() => parseFloat(getComputedStyle(document.querySelector(".play-button")).fontSize));

        const button = await fitReport(page, ".play-label", ".play-button", BUTTON_FLOOR_PX, textsOf(BUTTON_KEYS));
        assert.deepEqual(button.problems, []);
        // Type shrinks only where a word needs it: the short English words keep the full size.
        const shrunkEnglish = button.sizes.filter(([language, , size]) => language === "en" && size !== fullButtonSize);
        assert.deepEqual(shrunkEnglish, []);

        const status = await fitReport(page, ".status-text", ".launch-status-row", STATUS_FLOOR_PX, textsOf(STATUS_KEYS));
        assert.deepEqual(status.problems, []);
      } finally {
        await close();
      }
    });
  }

  test("the label refits when the window narrows and when the language changes", async () => {
    // Installed with an update known: the label asks to update the game, a long word in Bulgarian.
    const { page, close } = await browser.openPage({
      replies: defaultReplies({ get_system_languages: { value: ["bg"] }, get_status: { value: installedStatus() } }),
      viewport: { width: 1180, height: 780 },
    });
    try {
      await page.clock.runFor(1_500);
      await page.evaluate(() => Promise.all([...document.fonts].map((face) => face.load())));
      await installFitCheck(page);
      const problems = () => page.evaluate((floor) => window.fitProblems(".play-label", ".play-button", floor), BUTTON_FLOOR_PX);
      assert.equal(await playLabel(page), translations.bg.updateGame);
      assert.deepEqual(await problems(), []);
      const wideSize = await labelSize(page);

      await page.setViewportSize({ width: 780, height: 780 });
      let seen;
      for (let attempt = 0; attempt < 200; attempt += 1) {
        seen = { size: await labelSize(page), problems: await problems() };
        if (seen.size < wideSize && seen.problems.length === 0) break;
        await settle(page);
      }
      assert.ok(seen.size < wideSize && seen.problems.length === 0, `the label never refitted at 780 px: ${JSON.stringify(seen)}`);

      // Back in English through the language menu the same label fits at the full size again.
      await page.locator(".language-trigger").click();
      await page.locator('.language-menu [lang="en"]').click();
      await settle(page);
      assert.equal(await playLabel(page), translations.en.updateGame);
      assert.deepEqual(await problems(), []);
      assert.equal(await labelSize(page), await page.evaluate(() => parseFloat(getComputedStyle(document.querySelector(".play-button")).fontSize)));
    } finally {
      await close();
    }
  });
});
