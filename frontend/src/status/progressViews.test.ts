import { describe, expect, it } from "vitest";
import { makeTranslator } from "../i18n";
import type { InstallProgress, LauncherUpdateProgress } from "../shell";
import { downloadPanel, progressPercent } from "./downloadPanel";
import { feedbackBar } from "./feedbackBar";
import { launcherBanner, type LauncherBannerView } from "./launcherBanner";

const progress = (change: Partial<InstallProgress>): InstallProgress => ({
  phase: "installing",
  completed: 0,
  total: 0,
  downloaded: 0,
  reused: 0,
  ...change,
});

describe("progressPercent", () => {
  it.each<[string, InstallProgress | null, number]>([
    ["no progress yet", null, 0],
    ["total of zero", progress({ completed: 5, total: 0 }), 0],
    ["halves round up", progress({ completed: 1, total: 8 }), 13],
    ["just below a half rounds down", progress({ completed: 124, total: 1000 }), 12],
    ["completed above total is capped", progress({ completed: 150, total: 100 }), 100],
    ["finished", progress({ completed: 2_900_000_000, total: 2_900_000_000 }), 100],
  ])("%s", (_name, given, expected) => {
    expect(progressPercent(given)).toBe(expected);
  });
});

describe("download panel", () => {
  it("is absent unless files are installed or moved", () => {
    expect(downloadPanel(null, null)).toBeNull();
    expect(downloadPanel("verifying", progress({}))).toBeNull();
    expect(downloadPanel("updatingLauncher", null)).toBeNull();
  });

  it.each<[string, InstallProgress | null, string]>([
    ["no event yet", null, "connecting"],
    ["checking", progress({ phase: "checking" }), "checkingRelease"],
    ["installing", progress({ phase: "installing" }), "preparingFiles"],
    ["complete", progress({ phase: "complete" }), "verified"],
  ])("install caption: %s", (_name, given, caption) => {
    expect(downloadPanel("installing", given)).toMatchObject({ captionKey: caption, installing: true });
  });

  it("keeps the copying caption during a folder move whatever the phase, without install figures", () => {
    for (const phase of ["checking", "moving", "complete"] as const) {
      const view = downloadPanel("changingFolder", progress({ phase, completed: 3, total: 4 }));
      expect(view).toMatchObject({ captionKey: "copyingFiles", installing: false, percent: 75 });
    }
  });
});

describe("launcher-update banner", () => {
  const t = makeTranslator("en");
  const downloading: LauncherUpdateProgress = { downloaded: 2_500_000, installing: false };
  const installing: LauncherUpdateProgress = { downloaded: 9_000_000, installing: true };

  it("is absent without an offer", () => {
    expect(launcherBanner(null, null, null, false)).toBeNull();
  });

  it.each<[string, Parameters<typeof launcherBanner>, Partial<LauncherBannerView>]>([
    ["offered", ["0.2.0", null, null, false], { phase: "offered", textKey: "launcherReady", updateDisabled: false, dismissDisabled: false }],
    ["offered while the game runs", ["0.2.0", null, null, true], { phase: "offered", updateDisabled: true }],
    ["offered while an install runs", ["0.2.0", "installing", null, false], { phase: "offered", updateDisabled: true, dismissDisabled: false }],
    ["before the first progress event", ["0.2.0", "updatingLauncher", null, false], { phase: "downloading", downloaded: null, dismissDisabled: true }],
    ["downloading", ["0.2.0", "updatingLauncher", downloading, false], { phase: "downloading", textKey: "downloadingLauncher", downloaded: 2_500_000 }],
    ["installing", ["0.2.0", "updatingLauncher", installing, false], { phase: "installing", textKey: "installingLauncher" }],
  ])("%s", (_name, args, expected) => {
    expect(launcherBanner(...args)).toMatchObject(expected);
  });

  it("reads as the English texts the user sees", () => {
    const offered = launcherBanner("0.2.0", null, null, false);
    expect(t(offered!.textKey, { version: "0.2.0" })).toBe("Launcher 0.2.0 is ready.");
    const progressText = launcherBanner("0.2.0", "updatingLauncher", null, false);
    expect(t(progressText!.textKey, { amount: "0 MB" })).toBe("Downloading launcher update · 0 MB");
  });
});

describe("feedback bar", () => {
  const record = { code: "timeout", operation: "installing", occurredAt: "2025-01-01T00:00:00.000Z", details: "timed out" } as const;

  it("shows the error over a notice, the notice alone, or nothing", () => {
    expect(feedbackBar(record, { key: "gameCurrent" })).toEqual({ kind: "error", record });
    expect(feedbackBar(null, { key: "gameCurrent" })).toEqual({ kind: "notice", notice: { key: "gameCurrent" } });
    expect(feedbackBar(null, null)).toBeNull();
  });
});
