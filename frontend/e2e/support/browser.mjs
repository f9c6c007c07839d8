// One headless Chromium per test file and one fresh context per test; never a downloaded browser.
// Playwright starts Chromium on a fresh temporary --user-data-dir of its own and removes it on close.
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { addFakeShell } from "./fakeShell.mjs";
import { startStaticServer } from "./staticServer.mjs";

export const RESULTS_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../test-results");
// Later than any real clock the tests run under: pausing the page's clock there installs it and
// jumps forward, which is always allowed, so no natural tick can race the pause.
export const START_TIME = new Date("2040-05-04T10:00:00Z");

export async function startBrowser() {
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const server = await startStaticServer();
  await mkdir(RESULTS_DIR, { recursive: true });
  return {
    server,
    async close() {
      await browser.close();
      await server.close();
    },
    /**
     * A page in its own browsing context. `replies` installs the fake shell (without it the page
     * runs as the browser preview); `locale` sets the browser's own language. Without `waitForApp`
     * the test itself moves the clock until the page has rendered.
     */
    async openPage({ replies, locale = "en-US", viewport = { width: 1180, height: 780 }, reducedMotion, waitForApp = true } = {}) {
      const context = await browser.newContext({ locale, viewport, reducedMotion });
      if (replies) await addFakeShell(context, replies);
      const page = await context.newPage();
      const errors = [];
      page.on("pageerror", (error) => errors.push(error.message));
      // The page's timers move only when a test moves the clock.
      await page.clock.pauseAt(START_TIME);
      await page.goto(server.url, { waitUntil: "domcontentloaded" });
      if (waitForApp) {
        try {
          await page.locator(".app-shell").waitFor();
        } catch (failure) {
          throw new Error(`the page did not render (page errors: ${JSON.stringify(errors)})`, { cause: failure });
        }
      }
      return { page, errors, context, close: () => context.close() };
    },
  };
}

export function screenshotPath(name) {
  return path.join(RESULTS_DIR, `${name}.png`);
}
