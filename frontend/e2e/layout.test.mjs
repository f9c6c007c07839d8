import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { screenshotPath, startBrowser } from "./support/browser.mjs";
import { defaultReplies, installedStatus, releaseCheck } from "./support/fakeShell.mjs";
import { LAUNCHER_ROW, calls, settle } from "./support/pageTools.mjs";

let browser;
before(async () => {
  browser = await startBrowser();
});
after(async () => {
  await browser?.close();
});

/** Boxes of the visible regions must not overlap one another, and nothing may stick out sideways. */
async function assertNoOverlap(page) {
  const problems = await page.evaluate(() => {
    const found = [];
    const box = (selector) => document.querySelector(selector)?.getBoundingClientRect() ?? null;
    const overlap = (a, b) => a && b && a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
    const regions = [".titlebar", ".launcher-sidebar", ".scene"];
    for (let i = 0; i < regions.length; i += 1)
      for (let j = i + 1; j < regions.length; j += 1)
        if (overlap(box(regions[i]), box(regions[j]))) found.push(`${regions[i]} overlaps ${regions[j]}`);
    const zone = [".build-versions", ".launch-status-row", ".play-button", ".community-links", ".sidebar-brand"];
    for (let i = 0; i < zone.length; i += 1)
      for (let j = i + 1; j < zone.length; j += 1)
        if (overlap(box(zone[i]), box(zone[j]))) found.push(`${zone[i]} overlaps ${zone[j]}`);
    if (document.documentElement.scrollWidth > window.innerWidth) found.push("the page scrolls sideways");
    for (const element of document.querySelectorAll(".titlebar-actions > *, .play-button, .community-link")) {
      const rect = element.getBoundingClientRect();
      if (rect.right > window.innerWidth + 0.5) found.push(`${element.className} sticks out`);
    }
    return found;
  });
  assert.deepEqual(problems, []);
}

describe("window layout", () => {
  for (const [width, height] of [
    [1180, 780],
    [1000, 700],
    [780, 640],
    [700, 900],
    [420, 800],
  ]) {
    test(`${width} x ${height} has no overlapping regions`, async () => {
      const { page, errors, close } = await browser.openPage({
        replies: defaultReplies({ get_status: { value: installedStatus() } }),
        viewport: { width, height },
      });
      try {
        await settle(page);
        await assertNoOverlap(page);
        const singleColumn = width <= 700;
        const sidebar = await page.locator(".launcher-sidebar").boundingBox();
        const scene = await page.locator(".scene").boundingBox();
        if (singleColumn) assert.ok(sidebar.y + sidebar.height <= scene.y + 1, "the sidebar comes before the news");
        else assert.ok(sidebar.x + sidebar.width <= scene.x + 1, "the sidebar stands left of the news");
        await page.screenshot({ path: screenshotPath(`layout-${width}x${height}`), fullPage: singleColumn });
        await page.getByRole("button", { name: "Settings" }).click();
        await settle(page);
        await page.screenshot({ path: screenshotPath(`settings-${width}x${height}`) });
        assert.deepEqual(errors, []);
      } finally {
        await close();
      }
    });
  }

  test("reduced effects removes every blur and stops the spinner", async () => {
    const { page, close } = await browser.openPage({ replies: defaultReplies({ install_game: "hold" }) });
    try {
      await settle(page);
      await page.getByRole("button", { name: "Settings" }).click();
      await page.getByRole("switch", { name: "Reduce visual effects" }).click();
      assert.equal(await page.getByRole("switch", { name: "Reduce visual effects" }).getAttribute("aria-checked"), "true");
      await page.keyboard.press("Escape");
      await page.locator(".play-button").click();
      await settle(page);
      const looks = await page.evaluate(() => {
        const blurred = [...document.querySelectorAll(".glass, .launcher-sidebar, .launcher-dialog")].filter(
          (element) => getComputedStyle(element).backdropFilter !== "none",
        );
        return {
          blurred: blurred.length,
          spinner: getComputedStyle(document.querySelector(".play-button .spin")).animationName,
          stored: JSON.parse(localStorage.getItem("zelku-launcher:myrrowzelku:preferences:v1")).reducedEffects,
        };
      });
      assert.deepEqual(looks, { blurred: 0, spinner: "none", stored: true });
      await page.screenshot({ path: screenshotPath("reduced-effects-installing-1180x780") });
    } finally {
      await close();
    }
  });
});

describe("backdrop", () => {
  /**
   * The largest change of colour between two neighbouring pixels of the glows alone, drawn over the
   * page colour: a hard outline jumps by tens of levels, a soft glow by a few.
   */
  async function sharpestGlowStep(page) {
    await page.addStyleTag({
      content: ".app-shell > :not(.cosmos), .cosmos > :not(.nebula), .cosmos::before { visibility: hidden !important; }",
    });
    const shot = await page.screenshot({ type: "png" });
    return page.evaluate(async (source) => {
      const image = new Image();
      image.src = source;
      await image.decode();
      const canvas = document.createElement("canvas");
      canvas.width = image.width;
      canvas.height = image.height;
      const context = canvas.getContext("2d");
      context.drawImage(image, 0, 0);
      const { data, width, height } = context.getImageData(0, 0, image.width, image.height);
      let sharpest = 0;
      const at = (x, y, channel) => data[(y * width + x) * 4 + channel];
      for (let y = 0; y < height; y += 1)
        for (let x = 1; x < width; x += 1)
          for (let channel = 0; channel < 3; channel += 1) {
            sharpest = Math.max(sharpest, Math.abs(at(x, y, channel) - at(x - 1, y, channel)));
            if (y > 0) sharpest = Math.max(sharpest, Math.abs(at(x, y, channel) - at(x, y - 1, channel)));
          }
      return sharpest;
    }, `data:image/png;base64,${shot.toString("base64")}`);
  }

  test("with reduced effects the glows stay soft without blur", async () => {
    const { page, close } = await browser.openPage({ replies: defaultReplies() });
    try {
      await page.evaluate(() => localStorage.setItem("zelku-launcher:myrrowzelku:preferences:v1", JSON.stringify({ reducedEffects: true })));
      await page.reload();
      await page.locator(".app-shell.reduced-effects").waitFor();
      await settle(page);
      const filters = await page.evaluate(() => [...document.querySelectorAll(".nebula")].map((glow) => getComputedStyle(glow).filter));
      assert.deepEqual(filters, ["none", "none"]);
      assert.ok((await sharpestGlowStep(page)) <= 6, "a glow has a hard edge");
    } finally {
      await close();
    }
  });
});

describe("bottom bars", () => {
  /** Overlaps between the two fixed bars and between each bar and the news picture or its controls. */
  const barOverlaps = (page) =>
    page.evaluate(() => {
      const box = (selector) => document.querySelector(selector).getBoundingClientRect();
      const overlap = (a, b) => a.left < b.right - 1 && b.left < a.right - 1 && a.top < b.bottom - 1 && b.top < a.bottom - 1;
      const found = [];
      for (const bar of [".feedback", ".launcher-update"])
        for (const news of [".news-picture", ".news-controls"]) if (overlap(box(bar), box(news))) found.push(`${bar} covers ${news}`);
      if (overlap(box(".feedback"), box(".launcher-update"))) found.push("the bars overlap");
      return found;
    });

  for (const [width, height] of [
    [700, 780],
    [420, 800],
  ]) {
    test(`at ${width} x ${height} the page leaves room for both bars below the news`, async () => {
      const { page, close } = await browser.openPage({
        replies: defaultReplies({
          get_status: { value: installedStatus() },
          check_release: { value: releaseCheck({ updateAvailable: false }) },
          check_launcher_update: { value: "0.2.0" },
          launch_game: { error: "The game executable is missing: Myrrow Zelku.x86_64" },
        }),
        viewport: { width, height },
      });
      try {
        await settle(page);
        await page.locator(".play-button").click();
        await page.clock.runFor(1_500);
        await page.locator(".feedback.error").waitFor();
        await page.locator(".launcher-update").waitFor();
        await page.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
        await settle(page);
        assert.deepEqual(await barOverlaps(page), []);
        await page.screenshot({ path: screenshotPath(`bottom-bars-${width}x${height}`) });
      } finally {
        await close();
      }
    });
  }
});

describe("dialog", () => {
  test("Escape closes an open select first and the dialog second", async () => {
    const { page, close } = await browser.openPage({
      replies: defaultReplies({ get_status: { value: installedStatus({ platform: "windows-x86_64" }) } }),
    });
    try {
      await settle(page);
      await page.getByRole("button", { name: "Settings" }).click();
      const select = page.getByRole("combobox", { name: "Graphics API" });
      assert.equal(await select.textContent(), "Automatic");
      await select.click();
      const listbox = page.getByRole("listbox", { name: "Graphics API" });
      assert.deepEqual(await listbox.getByRole("option").allTextContents(), ["Automatic", "Vulkan", "DirectX 11", "DirectX 12"]);
      assert.equal(await page.evaluate(() => document.activeElement.textContent), "Automatic");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowDown");
      await page.screenshot({ path: screenshotPath("settings-select-open-1180x780") });

      await page.keyboard.press("Escape");
      assert.equal(await listbox.count(), 0);
      assert.equal(await page.getByRole("dialog").count(), 1, "the dialog stays open");
      assert.equal(await page.evaluate(() => document.activeElement.getAttribute("role")), "combobox");

      await page.keyboard.press("Escape");
      assert.equal(await page.getByRole("dialog").count(), 0);
    } finally {
      await close();
    }
  });

  test("a choice in the select sets the graphics API that the launch sends", async () => {
    const { page, close } = await browser.openPage({
      replies: defaultReplies({
        get_status: { value: installedStatus({ platform: "windows-x86_64" }) },
        check_release: { value: { version: "1.3.0", sequence: 13, notes: null, totalBytes: 1, downloadBytes: 0, updateAvailable: false } },
        launch_game: { value: null },
      }),
    });
    try {
      await settle(page);
      await page.getByRole("button", { name: "Settings" }).click();
      await page.getByRole("combobox", { name: "Graphics API" }).press("ArrowDown");
      await page.keyboard.press("End");
      await page.keyboard.press("Enter");
      assert.equal(await page.getByRole("combobox", { name: "Graphics API" }).textContent(), "DirectX 12");
      await page.keyboard.press("Escape");
      await page.locator(".play-button").click();
      await settle(page);
      const launch = await page.evaluate(() => window.__fake.calls.find((call) => call.cmd === "launch_game"));
      assert.deepEqual(launch.args, { graphicsApi: "dx12" });
      assert.equal(await page.locator(".feedback-text").textContent(), "Game launched. Have a great session.");
    } finally {
      await close();
    }
  });

  test("copying the support details confirms it inside the dialog, politely", async () => {
    const { page, context, close } = await browser.openPage({ replies: defaultReplies() });
    try {
      await context.grantPermissions(["clipboard-read", "clipboard-write"]);
      await settle(page);
      await page.getByRole("button", { name: "Help & support" }).click();
      const dialog = page.getByRole("dialog", { name: "Help & support" });
      await dialog.getByRole("button", { name: "Copy support details" }).click();
      const confirmation = dialog.getByRole("status");
      await confirmation.filter({ hasText: "Support details copied." }).waitFor();
      assert.equal(await confirmation.getAttribute("aria-live"), "polite");
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), await dialog.locator("#diagnostics").inputValue());
      // Shown on top, not behind the modal dialog.
      const onTop = await confirmation.evaluate((element) => {
        const box = element.getBoundingClientRect();
        return element.contains(document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2));
      });
      assert.equal(onTop, true);

      await page.evaluate(() => {
        navigator.clipboard.writeText = () => Promise.reject(new DOMException("Write permission denied.", "NotAllowedError"));
      });
      await dialog.getByRole("button", { name: "Copy support details" }).click();
      await confirmation.filter({ hasText: "Select the support details and copy them manually." }).waitFor();
    } finally {
      await close();
    }
  });

  test("a press on the backdrop closes the dialog, a press inside does not", async () => {
    const { page, close } = await browser.openPage({ replies: defaultReplies() });
    try {
      await settle(page);
      await page.getByRole("button", { name: "Help & support" }).click();
      const dialog = page.getByRole("dialog", { name: "Help & support" });
      await dialog.locator(".support-intro").click();
      assert.equal(await dialog.count(), 1);
      await page.mouse.click(8, 400);
      assert.equal(await page.getByRole("dialog").count(), 0);
    } finally {
      await close();
    }
  });
});

describe("browser preview", () => {
  test("shows no window buttons, disables native controls and opens links in a new tab without opener", async () => {
    const { page, context, errors, close } = await browser.openPage({});
    try {
      await settle(page);
      assert.equal(await page.locator(".window-controls").count(), 0);
      assert.equal(await page.locator(".play-button").isDisabled(), true);
      assert.equal(await page.locator(".status-text").textContent(), "Not installed");

      await page.getByRole("button", { name: "Settings" }).click();
      const dialog = page.getByRole("dialog", { name: "Settings" });
      assert.equal(await dialog.locator(".folder-path").textContent(), "Available in the desktop app.");
      for (const name of ["Change folder", "Check for updates", "Repair files"]) {
        assert.equal(await dialog.getByRole("button", { name }).isDisabled(), true, name);
      }
      assert.equal(await dialog.locator(".setting-row", { hasText: LAUNCHER_ROW }).getByRole("button", { name: "Check" }).isDisabled(), true);
      await page.keyboard.press("Escape");

      await context.route("https://myrrowzelku.games/**", (route) =>
        route.fulfill({ status: 200, contentType: "text/html", body: "<title>site</title>" }),
      );
      const [popup] = await Promise.all([context.waitForEvent("page"), page.getByRole("button", { name: "Website" }).click()]);
      await popup.waitForLoadState("domcontentloaded");
      assert.equal(popup.url(), "https://myrrowzelku.games/");
      assert.equal(await popup.evaluate(() => window.opener), null);
      assert.deepEqual(errors, []);
    } finally {
      await close();
    }
  });

  test("inside the shell a link goes through the launcher and a window button through the shell", async () => {
    const { page, close } = await browser.openPage({ replies: defaultReplies() });
    try {
      await settle(page);
      await page.getByRole("button", { name: "Discord" }).click();
      await page.getByRole("button", { name: "Minimize window" }).click();
      await settle(page);
      const sent = await page.evaluate(() => window.__fake.calls.filter((call) => !call.cmd.startsWith("event.")).map((call) => call.cmd));
      assert.ok(sent.includes("window.minimize"));
      assert.equal(await calls(page, "open_game_link"), 1);
      const link = await page.evaluate(() => window.__fake.calls.find((call) => call.cmd === "open_game_link"));
      assert.deepEqual(link.args, { key: "discord" });
    } finally {
      await close();
    }
  });
});
