import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { screenshotPath, startBrowser } from "./support/browser.mjs";
import { defaultReplies, installedStatus } from "./support/fakeShell.mjs";
import { emit, release, settle } from "./support/pageTools.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

/** Texts that their element cuts off: hidden overflow or an ellipsis with more text than room. */
const cutTexts = (page) =>
  page.evaluate(() => {
    const cut = [];
    for (const element of document.querySelectorAll("body *")) {
      const hasText = [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim() !== "");
      if (!hasText || element.getClientRects().length === 0) continue;
      const style = getComputedStyle(element);
      const hides = ["hidden", "clip"].includes(style.overflowX) || style.textOverflow === "ellipsis";
      if (hides && element.scrollWidth > element.clientWidth + 1) cut.push(element.textContent.trim());
    }
    return cut;
  });

async function expectWhole(page, name) {
  await settle(page);
  await page.screenshot({ path: screenshotPath(name) });
  assert.deepEqual(await cutTexts(page), [], name);
}

describe("every state shows its texts whole", () => {
  for (const language of ["en", "de", "hu", "bg"])
    for (const width of [1180, 780, 700]) {
      test(`${language} at ${width} x 780`, async () => {
        const { page, close } = await browser.openPage({
          replies: defaultReplies({
            get_system_languages: { value: [language] },
            get_status: { value: installedStatus() },
            check_launcher_update: { value: "0.2.0" },
            install_game: "hold",
          }),
          viewport: { width, height: 780 },
        });
        try {
          await page.clock.runFor(1_500);
          await expectWhole(page, `state-ready-${language}-${width}x780`);

          await page.locator(".play-button").click();
          await emit(page, "install-progress", { phase: "installing", completed: 1_200_000_000, total: 2_900_000_000, downloaded: 1_000_000_000, reused: 200_000_000 });
          await expectWhole(page, `state-installing-${language}-${width}x780`);

          await release(page, "install_game", { error: "Could not write the game files: No space left on device (os error 28)" });
          await expectWhole(page, `state-error-${language}-${width}x780`);

          await page.locator(".titlebar-button:not(.icon-only)").click();
          await expectWhole(page, `state-settings-${language}-${width}x780`);
          await page.keyboard.press("Escape");

          await page.locator(".feedback-help").click();
          await expectWhole(page, `state-support-${language}-${width}x780`);
        } finally {
          await close();
        }
      });
    }
});
