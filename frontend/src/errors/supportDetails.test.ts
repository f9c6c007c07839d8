import { describe, expect, it } from "vitest";
import type { LauncherConfig } from "../config/launcherConfig";
import type { ErrorRecord } from "./errorRecord";
import { buildSupportDetails } from "./supportDetails";

const config: LauncherConfig = { id: "myrrowzelku", name: "Myrrow Zelku", launcherVersion: "0.1.0", channel: "stable" };

describe("buildSupportDetails", () => {
  it("leaves out the status members before the first status", () => {
    expect(buildSupportDetails(null, null, "automatic", config)).toBe(
      '{\n  "game": "myrrowzelku",\n  "launcher": "0.1.0",\n  "channel": "stable",\n  "graphicsApi": "automatic",\n  "lastError": null\n}',
    );
  });

  it("writes the status and the last error in order", () => {
    const lastError = { code: "busy", operation: "verifying", occurredAt: "2025-01-01T00:00:00.000Z", details: "Another operation is already running.", extra: true } as ErrorRecord;
    const text = buildSupportDetails(
      { installed: null, installPath: "/home/u/.local/share/games.myrrowzelku.launcher/library", configured: true, platform: "linux-x86_64", running: false },
      lastError,
      "automatic",
      config,
    );
    const parsed = JSON.parse(text);
    expect(Object.keys(parsed)).toEqual(["game", "launcher", "channel", "platform", "installed", "installPath", "graphicsApi", "lastError"]);
    expect(parsed.installed).toBeNull();
    expect(parsed.lastError).toEqual({ code: "busy", operation: "verifying", occurredAt: "2025-01-01T00:00:00.000Z", details: "Another operation is already running." });
    expect(text).toContain('\n    "code": "busy"');
  });
});
