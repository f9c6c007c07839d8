import { describe, expect, it } from "vitest";
import type { GameStatus, ReleaseCheck } from "../shell";
import type { LaunchState } from "./launchState";
import { mainButton, repairEnabled } from "./mainButton";
import { statusLineKey } from "./statusLine";

const status = (change: Partial<GameStatus> = {}): GameStatus => ({
  installed: null,
  installPath: "/home/player/.local/share/games.myrrowzelku.launcher/library",
  configured: true,
  platform: "linux-x86_64",
  running: false,
  ...change,
});

const release = (updateAvailable: boolean): ReleaseCheck => ({
  version: "1.4.0",
  updateAvailable,
});

const state = (change: Partial<LaunchState> = {}): LaunchState => ({
  insideShell: true,
  gameStatus: status(),
  release: null,
  downloadPaused: false,
  currentOperation: null,
  lastProgress: null,
  ...change,
});

describe("main button and status line", () => {
  it.each<[string, LaunchState, { label: string; icon: string; disabled: boolean; status: string }]>([
    [
      "before the first status reply",
      state({ gameStatus: null }),
      { label: "install", icon: "download", disabled: true, status: "notInstalled" },
    ],
    [
      "connected, nothing installed",
      state(),
      { label: "install", icon: "download", disabled: false, status: "readyToInstall" },
    ],
    [
      "installed and current",
      state({ gameStatus: status({ installed: "1.3.0" }) }),
      { label: "play", icon: "play", disabled: false, status: "readyToPlay" },
    ],
    [
      "installed with an update",
      state({ gameStatus: status({ installed: "1.3.0" }), release: release(true) }),
      { label: "updateGame", icon: "download", disabled: false, status: "updateAvailable" },
    ],
    [
      "nothing installed and the check says update",
      state({ release: release(true) }),
      { label: "install", icon: "download", disabled: false, status: "updateAvailable" },
    ],
    [
      "paused with a current version installed",
      state({ gameStatus: status({ installed: "1.3.0" }), downloadPaused: true }),
      { label: "resume", icon: "play", disabled: false, status: "paused" },
    ],
    [
      "paused while the game runs",
      state({ gameStatus: status({ installed: "1.3.0", running: true }), downloadPaused: true }),
      { label: "resume", icon: "play", disabled: true, status: "runningStatus" },
    ],
    [
      "game running",
      state({ gameStatus: status({ installed: "1.3.0", running: true }) }),
      { label: "running", icon: "play", disabled: true, status: "runningStatus" },
    ],
    [
      "an install runs",
      state({ currentOperation: "installing", downloadPaused: true }),
      { label: "installing", icon: "spinner", disabled: true, status: "installing" },
    ],
    [
      "a folder move runs",
      state({ gameStatus: status({ installed: "1.3.0" }), currentOperation: "changingFolder" }),
      { label: "changingFolder", icon: "spinner", disabled: true, status: "changingFolder" },
    ],
    [
      "release server not configured, nothing installed",
      state({ gameStatus: status({ configured: false }) }),
      { label: "install", icon: "download", disabled: true, status: "notInstalled" },
    ],
    [
      "release server not configured, a version installed still launches",
      state({ gameStatus: status({ configured: false, installed: "1.3.0" }) }),
      { label: "play", icon: "play", disabled: false, status: "readyToPlay" },
    ],
    [
      "browser preview",
      state({ insideShell: false, gameStatus: status({ configured: false, platform: "Browser preview" }) }),
      { label: "install", icon: "download", disabled: true, status: "notInstalled" },
    ],
  ])("%s", (_name, given, expected) => {
    const button = mainButton(given);
    expect({
      label: button.labelKey,
      icon: button.icon,
      disabled: button.disabled,
      status: statusLineKey(given),
    }).toEqual(expected);
  });
});

describe("repair button", () => {
  it.each<[string, LaunchState, boolean]>([
    ["installed and idle", state({ gameStatus: status({ installed: "1.3.0" }) }), true],
    ["nothing installed", state(), false],
    ["not configured", state({ gameStatus: status({ installed: "1.3.0", configured: false }) }), false],
    ["game running", state({ gameStatus: status({ installed: "1.3.0", running: true }) }), false],
    ["operation running", state({ gameStatus: status({ installed: "1.3.0" }), currentOperation: "verifying" }), false],
    ["outside the shell", state({ insideShell: false, gameStatus: status({ installed: "1.3.0" }) }), false],
  ])("%s", (_name, given, enabled) => {
    expect(repairEnabled(given)).toBe(enabled);
  });
});
