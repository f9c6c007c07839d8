import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startBrowser } from "./support/browser.mjs";
import { defaultReplies, installedStatus } from "./support/fakeShell.mjs";
import { emit, playButton, playLabel, release, settle } from "./support/pageTools.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

describe("replies of unexpected shape", () => {
  test("a status without platform is filed as a failed status call and the page stays usable", async () => {
    const { page, errors, close } = await browser.openPage({
      replies: defaultReplies({ get_status: { value: installedStatus({ platform: undefined }) } }),
    });
    try {
      await settle(page);
      const alert = page.getByRole("alert");
      assert.equal(await alert.locator(".feedback-text").textContent(), "Couldn't read the installation. Open Help & Support for details.");
      assert.equal(await playLabel(page), "Install game");
      await alert.getByRole("button", { name: "Help & support" }).click();
      const details = JSON.parse(await page.getByRole("dialog", { name: "Help & support" }).locator("#diagnostics").inputValue());
      assert.equal(details.lastError.operation, "status");
      assert.equal(details.lastError.details, "The launcher sent an unexpected reply to get_status: platform is not a text.");
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test("an install answered out of shape fails like any install, and bad progress is ignored", async () => {
    const { page, errors, close } = await browser.openPage({ replies: defaultReplies({ install_game: "hold" }) });
    try {
      await settle(page);
      await playButton(page).click();
      await settle(page);
      await emit(page, "install-progress", { phase: "installing", completed: "half", total: 10 });
      await emit(page, "install-progress", null);
      await settle(page);
      assert.equal(await page.locator(".download-panel .caption-text").textContent(), "Connecting…");

      await release(page, "install_game", { value: "installed" });
      await settle(page);
      assert.equal(
        await page.getByRole("alert").locator(".feedback-text").textContent(),
        "The download or installation couldn't finish. Please try again.",
      );
      assert.equal(await playLabel(page), "Install game");
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });
});
