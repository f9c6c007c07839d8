import { describe, expect, it, vi } from "vitest";
import { classifyError, errorDetails, makeErrorRecord, type ErrorCode, type OperationLabel } from "./errorRecord";

describe("classifyError", () => {
  // Texts as the native core words them, with the operation they fail and the expected code.
  const cases: [string, OperationLabel, string, ErrorCode][] = [
    ["The selected game folder is unavailable. Reconnect its drive and try again.", "status", "linux-x86_64", "drive"],
    ["The destination game folder already exists. Choose another parent folder.", "changingFolder", "linux-x86_64", "destination"],
    ["Not enough disk space: 20.0 GB needed, 3.1 GB free.", "installing", "linux-x86_64", "diskSpace"],
    ["Could not write the game file: No space left on device (os error 28)", "installing", "linux-x86_64", "diskSpace"],
    ["Could not write the game file: os error 112", "installing", "macos-x86_64", "diskSpace"],
    ["Could not create the library folder: Permission denied (os error 13)", "installing", "linux-x86_64", "permission"],
    ["Could not open state.json: Read-only file system (os error 30)", "status", "linux-x86_64", "permission"],
    ["Could not open the game file: os error 5", "verifying", "windows-x86_64", "permission"],
    ["Could not open the game file: os error 5", "verifying", "linux-x86_64", "launch"],
    ["Could not finish installation. A file may be locked by security software. Resume to retry.", "installing", "linux-x86_64", "fileLocked"],
    ["Could not replace the file: os error 32", "installing", "windows-x86_64", "fileLocked"],
    ["Could not replace the file: os error 32", "installing", "macos-x86_64", "install"],
    ["Close the game before updating or repairing it.", "installing", "linux-x86_64", "gameRunning"],
    ["The game is already running.", "verifying", "linux-x86_64", "gameRunning"],
    ["Another operation is already running.", "installing", "linux-x86_64", "busy"],
    ["Another launcher operation is already running.: Resource temporarily unavailable (os error 11)", "verifying", "linux-x86_64", "busy"],
    ["Release signature is invalid. No game files were changed.", "installing", "linux-x86_64", "verification"],
    ["Chunk checksum mismatch: 3f2a…", "installing", "linux-x86_64", "verification"],
    ["The server offered an older release. Update refused; your installed game is unchanged.", "checkingGame", "linux-x86_64", "verification"],
    ["Installation path contains a symbolic link. Choose a normal local folder.", "changingFolder", "linux-x86_64", "installation"],
    ["Installation state is damaged. Keep your game files and contact support.", "status", "linux-x86_64", "installation"],
    // The earlier row wins when two phrases are present.
    ["Release signature check failed inside a symbolic link folder", "installing", "linux-x86_64", "verification"],
    ["Game releases are not configured yet.", "checkingGame", "linux-x86_64", "configuration"],
    ["The launcher is not connected in the browser preview.", "checkingGame", "Browser preview", "configuration"],
    ["This platform is not supported by this game.", "installing", "linux-x86_64", "configuration"],
    ["error sending request for url (https://releases.example/game/latest.json): operation timed out", "checkingGame", "linux-x86_64", "timeout"],
    ["Download failed: deadline has elapsed", "installing", "linux-x86_64", "timeout"],
    ["HTTP status client error (404 Not Found) for url (https://releases.example/chunks/ab)", "installing", "linux-x86_64", "server"],
    ["HTTP status server error (503 Service Unavailable) for url (https://x/)", "checkingGame", "linux-x86_64", "server"],
    ["Update feed answered with status code 503", "checkingLauncher", "linux-x86_64", "server"],
    ["Update feed answered with status code 302", "checkingLauncher", "linux-x86_64", "check"],
    ["error sending request for url (https://releases.example/): Connection refused", "checkingGame", "linux-x86_64", "connection"],
    ["Cannot retrieve the release right now: dns error: failed to lookup address", "checkingGame", "linux-x86_64", "connection"],
    ["TypeError: Failed to fetch", "openingLink", "Browser preview", "connection"],
    // A phrase that only occurs inside a web address does not count.
    ["Could not open https://example.com/timeout/permission-denied", "openingLink", "linux-x86_64", "browser"],
    ["No such file or directory (os error 2)", "status", "linux-x86_64", "installation"],
    ["No such file or directory (os error 2)", "changingFolder", "linux-x86_64", "folder"],
    ["Could not download a verified game chunk after three attempts. Check your connection, disk space, or security software and resume.", "installing", "linux-x86_64", "install"],
    ["Something odd", "updatingLauncher", "linux-x86_64", "launcherUpdate"],
    ["Something odd", "window", "linux-x86_64", "generic"],
    ["Something odd", "pausing", "linux-x86_64", "generic"],
    ["Something odd", "progress", "linux-x86_64", "generic"],
  ];

  it.each(cases)("%s (%s on %s) -> %s", (details, operation, platform, code) => {
    expect(classifyError(details, operation, platform)).toBe(code);
  });

  it("needs os error 112 as a whole number", () => {
    expect(classifyError("write failed: os error 1120", "installing", "linux-x86_64")).toBe("install");
  });
});

describe("errorDetails", () => {
  it("keeps native texts unchanged", () => {
    expect(errorDetails("Download paused. Verified chunks are saved; choose Resume to continue.")).toBe(
      "Download paused. Verified chunks are saved; choose Resume to continue.",
    );
  });

  it("uses the stack of an error and appends its cause", () => {
    const error = new Error("outer", { cause: "inner reason" });
    const details = errorDetails(error);
    expect(details.startsWith(error.stack!)).toBe(true);
    expect(details.endsWith("\nCaused by: inner reason")).toBe(true);
  });

  it("keeps the message when the engine's stack lists only frames", () => {
    const error = new TypeError("Load failed");
    error.stack = "listen@zelku://localhost/assets/index-abcdefgh.js:1:200";
    expect(errorDetails(error)).toBe("TypeError: Load failed\nlisten@zelku://localhost/assets/index-abcdefgh.js:1:200");
  });

  it("falls back to the message without a stack and ignores a self cause", () => {
    const error = new Error("lonely");
    error.stack = undefined;
    (error as { cause?: unknown }).cause = error;
    expect(errorDetails(error)).toBe("lonely");
  });

  it.each([
    [{ code: 7 }, '{\n  "code": 7\n}'],
    [undefined, "undefined"],
    [42, "42"],
  ])("writes other values as JSON or text: %j", (value, expected) => {
    expect(errorDetails(value)).toBe(expected);
  });

  it("gives a fixed text when the value cannot be described", () => {
    const circular: Record<string, unknown> = {};
    circular.self = circular;
    expect(errorDetails(circular)).toBe("Unknown technical error.");
  });

  it("truncates past 16,000 code units to 15,996", () => {
    expect(errorDetails("x".repeat(16_000))).toHaveLength(16_000);
    const truncated = errorDetails("é".repeat(16_001));
    expect(truncated).toHaveLength(15_996);
    expect(truncated).toBe("é".repeat(15_984) + "\n[truncated]");
  });
});

describe("makeErrorRecord", () => {
  it("records code, operation, time and details in that order", () => {
    vi.useFakeTimers({ now: new Date("2025-03-04T05:06:07.089Z") });
    try {
      const record = makeErrorRecord("HTTP status server error (502 Bad Gateway) for url (https://x/)", "installing", "linux-x86_64");
      expect(Object.keys(record)).toEqual(["code", "operation", "occurredAt", "details"]);
      expect(record).toMatchObject({ code: "server", operation: "installing", occurredAt: "2025-03-04T05:06:07.089Z" });
    } finally {
      vi.useRealTimers();
    }
  });
});
