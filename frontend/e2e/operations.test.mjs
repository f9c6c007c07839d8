import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { screenshotPath, startBrowser } from "./support/browser.mjs";
import { defaultReplies, installedStatus, releaseCheck } from "./support/fakeShell.mjs";
import { LAST_ERROR_KEY, LAUNCHER_ROW, calls, emit, playButton, playLabel, release, script, settle, statusText } from "./support/pageTools.mjs";

const PAUSED = "Download paused. Verified chunks are saved; choose Resume to continue.";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

describe("install, pause and resume", () => {
  test("an install shows its progress, ignores a second click and ends verified", async () => {
    const { page, errors, close } = await browser.openPage({ replies: defaultReplies({ install_game: "hold" }) });
    try {
      await settle(page);
      assert.equal(await playLabel(page), "Install game");
      assert.equal(await statusText(page), "Update available");

      // Two clicks in one task: the second arrives before any redraw and must still be refused.
      await page.evaluate(() => {
        const button = document.querySelector(".play-button");
        button.click();
        button.click();
      });
      await settle(page);
      assert.equal(await calls(page, "install_game"), 1);
      assert.equal(await playLabel(page), "Installing game");
      assert.equal(await playButton(page).isDisabled(), true);
      assert.equal(await page.locator(".download-panel .caption-text").textContent(), "Connecting…");

      await emit(page, "install-progress", { phase: "checking", completed: 0, total: 0, downloaded: 0, reused: 0, message: "" });
      await settle(page);
      assert.equal(await page.locator(".download-panel .caption-text").textContent(), "Checking the signed release…");

      await emit(page, "install-progress", {
        phase: "installing",
        completed: 1_200_000_000,
        total: 2_900_000_000,
        downloaded: 1_000_000_000,
        reused: 200_000_000,
        message: "ignored",
      });
      await settle(page);
      const panel = await page.locator(".download-panel").textContent();
      assert.match(panel, /Preparing game files…/);
      assert.match(panel, /Downloaded: 1\.0 GB/);
      assert.match(panel, /41% · 1\.2 GB \/ 2\.9 GB/);
      assert.match(panel, /200\.0 MB reused/);
      assert.doesNotMatch(panel, /ignored/);
      assert.equal(await page.getByRole("progressbar", { name: "Installation progress" }).getAttribute("aria-valuenow"), "41");
      await page.screenshot({ path: screenshotPath("install-progress-1180x780") });

      await script(page, "get_status", { value: installedStatus({ installed: "1.4.0" }) });
      await release(page, "install_game", { value: installedStatus({ installed: "1.4.0" }) });
      await settle(page);
      assert.equal(await page.locator(".feedback").getAttribute("role"), "status");
      assert.equal(await page.locator(".feedback-text").textContent(), "All files verified. You’re ready to play.");
      assert.equal(await playLabel(page), "Play now");
      assert.equal(await page.locator(".download-panel").count(), 0);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test("a pause ends the install as paused, and the main button resumes it", async () => {
    const { page, close } = await browser.openPage({
      replies: defaultReplies({ get_status: { value: installedStatus() }, check_release: { value: releaseCheck({ updateAvailable: false }) }, install_game: "hold" }),
    });
    try {
      await settle(page);
      await page.getByRole("button", { name: "Repair game" }).click();
      await settle(page);
      await page.locator(".pause-button").click();
      await settle(page);
      assert.equal(await calls(page, "pause_download"), 1);
      await release(page, "install_game", { error: PAUSED });
      await settle(page);

      assert.equal(await page.locator(".feedback-text").textContent(), "Download paused. Your progress is saved.");
      assert.equal(await page.locator(".feedback.error").count(), 0);
      assert.equal(await page.evaluate((key) => localStorage.getItem(key), LAST_ERROR_KEY), null);
      assert.equal(await playLabel(page), "Resume download");
      assert.equal(await statusText(page), "Download paused");

      await playButton(page).click();
      await settle(page);
      assert.equal(await calls(page, "install_game"), 2);
      assert.equal(await playLabel(page), "Installing game");
    } finally {
      await close();
    }
  });
});

describe("folder change", () => {
  test("cancelling the folder picker changes nothing and shows nothing", async () => {
    const { page, close } = await browser.openPage({
      replies: defaultReplies({ get_status: { value: installedStatus() }, change_install_folder: { value: null } }),
    });
    try {
      await settle(page);
      assert.equal(await playLabel(page), "Update game");
      await page.getByRole("button", { name: "Settings" }).click();
      await page.getByRole("button", { name: "Change folder" }).click();
      await settle(page);
      const sent = await page.evaluate(() => window.__fake.calls.find((call) => call.cmd === "change_install_folder"));
      assert.deepEqual(sent.args, { title: "Choose a parent folder for the game" });
      assert.equal(await page.getByRole("dialog").count(), 0);
      assert.equal(await page.locator(".feedback").count(), 0);
      assert.equal(await playLabel(page), "Update game", "the known release stays");
      assert.equal(await statusText(page), "Update available");
    } finally {
      await close();
    }
  });

  test("a moved library shows the new folder and forgets the release", async () => {
    const moved = installedStatus({ installPath: "/mnt/games/myrrowzelku" });
    const { page, close } = await browser.openPage({
      replies: defaultReplies({ get_status: { value: installedStatus() }, change_install_folder: "hold" }),
    });
    try {
      await settle(page);
      await page.getByRole("button", { name: "Settings" }).click();
      await page.getByRole("button", { name: "Change folder" }).click();
      await settle(page);
      assert.equal(await page.locator(".download-panel .caption-text").textContent(), "Copying and verifying game files…");
      assert.equal(await page.locator(".pause-button").count(), 0);
      await script(page, "get_status", { value: moved });
      await release(page, "change_install_folder", { value: moved });
      await settle(page);
      assert.equal(await page.locator(".feedback-text").textContent(), "Game folder changed. The original folder was kept.");
      assert.equal(await playLabel(page), "Play now");
      await page.getByRole("button", { name: "Settings" }).click();
      assert.equal(await page.locator(".folder-path").textContent(), "/mnt/games/myrrowzelku");
    } finally {
      await close();
    }
  });
});

describe("errors", () => {
  test("a failed install shows its banner and support view, and the record survives a reload", async () => {
    const details = "Could not write the game files: Not enough disk space on the library volume (os error 28)";
    const { page, close } = await browser.openPage({ replies: defaultReplies({ install_game: { error: details } }) });
    try {
      await settle(page);
      await playButton(page).click();
      await settle(page);
      const banner = page.getByRole("alert");
      assert.equal(await banner.locator(".feedback-text").textContent(), "Not enough disk space. Free up some space and try again.");
      await page.screenshot({ path: screenshotPath("error-banner-1180x780") });

      await banner.getByRole("button", { name: "Help & support" }).click();
      await settle(page);
      assert.equal(await page.getByRole("alert").count(), 0, "the help button clears the banner");
      const dialog = page.getByRole("dialog", { name: "Help & support" });
      assert.equal(await dialog.locator(".last-error p").textContent(), "Not enough disk space. Free up some space and try again.");
      const diagnostics = JSON.parse(await dialog.locator("#diagnostics").inputValue());
      assert.equal(diagnostics.lastError.details, details);
      assert.equal(diagnostics.lastError.operation, "installing");
      assert.equal(diagnostics.lastError.code, "diskSpace");
      await page.screenshot({ path: screenshotPath("support-dialog-1180x780") });

      await page.reload();
      await page.locator(".app-shell").waitFor();
      await settle(page);
      assert.equal(await page.getByRole("alert").count(), 0, "a reload shows no banner");
      await page.getByRole("button", { name: "Help & support" }).click();
      await settle(page);
      const reloaded = page.getByRole("dialog", { name: "Help & support" });
      assert.equal(await reloaded.locator(".last-error p").textContent(), "Not enough disk space. Free up some space and try again.");
      assert.equal(JSON.parse(await reloaded.locator("#diagnostics").inputValue()).lastError.details, details);
    } finally {
      await close();
    }
  });

  test("a repeated status failure is filed once until a status succeeds again", async () => {
    const { page, close } = await browser.openPage({
      replies: defaultReplies({ get_status: { error: "The installation state is damaged: state.json" } }),
    });
    try {
      await settle(page);
      assert.equal(await page.locator(".feedback-text").textContent(), "Couldn't read the installation. Open Help & Support for details.");
      await page.getByRole("button", { name: "Dismiss message" }).click();
      await page.clock.runFor(15_000);
      assert.equal(await page.getByRole("alert").count(), 0, "the same text files no second banner");

      await script(page, "get_status", { value: installedStatus() });
      await page.clock.runFor(5_000);
      await script(page, "get_status", { error: "The installation state is damaged: state.json" });
      await page.clock.runFor(5_000);
      assert.equal(await page.getByRole("alert").count(), 1);
    } finally {
      await close();
    }
  });
});

describe("timer checks", () => {
  test("a silent release check answered after an install began is dropped", async () => {
    const { page, close } = await browser.openPage({
      replies: defaultReplies({ check_release: "hold", install_game: "hold" }),
    });
    try {
      await settle(page);
      assert.equal(await calls(page, "check_release"), 1);
      await playButton(page).click();
      await settle(page);
      await release(page, "check_release", { error: "HTTP status server error (503 Service Unavailable) for url (https://releases.myrrowzelku.games/game/)" });
      assert.equal(await page.evaluate((key) => localStorage.getItem(key), LAST_ERROR_KEY), null);

      await release(page, "install_game", { value: installedStatus({ installed: "1.4.0" }) });
      await settle(page);
      await page.getByRole("button", { name: "Help & support" }).click();
      await settle(page);
      assert.equal(JSON.parse(await page.locator("#diagnostics").inputValue()).lastError, null);
      assert.equal(await page.locator(".last-error").count(), 0);
    } finally {
      await close();
    }
  });

  test("a dismissed launcher offer is not offered again by the timer, only by a manual check", async () => {
    const { page, close } = await browser.openPage({
      replies: defaultReplies({ get_status: { value: installedStatus() }, check_launcher_update: { value: "0.2.0" } }),
    });
    try {
      await settle(page);
      assert.equal(await page.locator(".launcher-update").count(), 0);
      await page.clock.runFor(1_500);
      assert.equal(await page.locator(".launcher-update-text").textContent(), "Launcher 0.2.0 is ready.");
      await page.screenshot({ path: screenshotPath("launcher-offer-1180x780") });

      await page.getByRole("button", { name: "Dismiss launcher update" }).click();
      await page.clock.fastForward(1_800_000);
      assert.equal(await calls(page, "check_launcher_update"), 2);
      assert.equal(await page.locator(".launcher-update").count(), 0);

      await page.getByRole("button", { name: "Settings" }).click();
      await page.locator(".setting-row", { hasText: LAUNCHER_ROW }).getByRole("button", { name: "Check" }).click();
      await settle(page);
      assert.equal(await page.getByRole("dialog").count(), 0, "the check closes the dialog");
      assert.equal(await page.locator(".launcher-update-text").textContent(), "Launcher 0.2.0 is ready.");
      assert.equal(await page.locator(".feedback-text").textContent(), "Launcher 0.2.0 is available.");
    } finally {
      await close();
    }
  });
});
