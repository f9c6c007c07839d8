import { execFileSync } from "node:child_process";
import path from "node:path";
import { describe, expect, it, vi } from "vitest";
import { classifyError, errorDetails, makeErrorRecord, type ErrorCode, type OperationLabel } from "./errorRecord";

// The native core's sentences, read from its messages headers by tools/native_sentences.mjs each
// run, so a reworded native sentence is judged here rather than copied by hand.
interface NativeSentence {
  name: string;
  header: string;
  text: string;
}

const nativeSentences = JSON.parse(
  execFileSync(process.execPath, [path.resolve(__dirname, "../../../tools/native_sentences.mjs")], {
    encoding: "utf8",
  }),
) as NativeSentence[];

function sentence(name: string): string {
  const found = nativeSentences.find((native) => native.name === name);
  if (found === undefined) throw new Error(`no native sentence named ${name}`);
  return found.text;
}

// A native sentence with its "{}" holes filled, as the core fills them.
function filled(name: string, ...values: string[]): string {
  let index = 0;
  return sentence(name).replace(/\{\}/g, () => values[index++] ?? "{}");
}

const RELEASE_URL = "https://releases.example/game/latest.json";

describe("classifyError on the native sentences", () => {
  // Every native sentence whose words the page recognises, with the code it gets. Every other
  // native sentence falls back to the operation's code, so a native sentence that loses or gains
  // a phrase the page knows changes this table on purpose or fails.
  const recognised: [string, ErrorCode][] = [
    ["kFolderUnavailable", "drive"],
    ["kMoveDestinationExistsChooseAnother", "destination"],
    ["kMoveDestinationExists", "destination"],
    ["kNotEnoughDiskSpace", "diskSpace"],
    ["kMoveNotEnoughSpace", "diskSpace"],
    ["kLibraryNotWritable", "permission"],
    ["kMoveDestinationNotWritable", "permission"],
    ["kFinishFailed", "fileLocked"],
    ["kGameRunningBeforeInstall", "gameRunning"],
    ["kGameRunningBeforeFinish", "gameRunning"],
    ["kGameAlreadyRunning", "gameRunning"],
    ["kCloseGameBeforeLauncherUpdate", "gameRunning"],
    ["kCloseGameBeforeMove", "gameRunning"],
    ["kOperationRunning", "busy"],
    ["kLockHeld", "busy"],
    ["kOversizedChunk", "verification"],
    ["kDownloadChecksumFailed", "verification"],
    ["kDecompressedChecksumFailed", "verification"],
    ["kInvalidReleaseUrlConfiguration", "verification"],
    ["kInvalidReleaseResponse", "verification"],
    ["kOlderRelease", "verification"],
    ["kInvalidReleaseEncoding", "verification"],
    ["kInvalidReleaseKey", "verification"],
    ["kInvalidReleaseSignature", "verification"],
    ["kUnsupportedReleaseManifest", "verification"],
    ["kSignatureError", "verification"],
    ["kSignatureArithmeticFailed", "verification"],
    ["kSignatureLibraryFailed", "verification"],
    ["kSignatureVerificationFailed", "verification"],
    ["kEdwardsPointInvalid", "verification"],
    ["kInvalidReleaseMetadata", "verification"],
    ["kInvalidFileChecksum", "verification"],
    ["kInvalidChunkMetadata", "verification"],
    ["kSignatureForAnotherRelease", "verification"],
    ["kMalformedUpdateSignature", "verification"],
    ["kInvalidUpdateSignature", "verification"],
    ["kLinkOutsideInstallation", "installation"],
    ["kPathTraversesFile", "installation"],
    ["kUnsafeLink", "installation"],
    ["kLinkEscapes", "installation"],
    ["kWindowsLinks", "installation"],
    ["kLinkDamaged", "installation"],
    ["kInvalidInstallationDirectory", "installation"],
    ["kStateInvalid", "installation"],
    ["kStateDamaged", "installation"],
    ["kInvalidStateDirectory", "installation"],
    ["kSymlinkRefused", "installation"],
    ["kNotConnected", "configuration"],
    ["kRequiresHttps", "configuration"],
    ["kReleasesNotConfigured", "configuration"],
    ["kPlatformNotSupported", "configuration"],
    ["kGameLinkNotConfigured", "configuration"],
    ["kUnsupportedPlatform", "configuration"],
    ["kNewsNotHttps", "configuration"],
    ["kLauncherUpdatesNotConfiguredInBuild", "configuration"],
    ["kLauncherUpdatesNotConfigured", "configuration"],
    ["kReadTimedOut", "timeout"],
    ["kClientErrorStatus", "server"],
    ["kServerErrorStatus", "server"],
    ["kSendFailed", "connection"],
    ["kCannotRetrieveRelease", "connection"],
    ["kDownloadEndedEarly", "connection"],
  ];

  it.each(recognised)("%s -> %s", (name, code) => {
    expect(classifyError(sentence(name), "window", "linux-x86_64")).toBe(code);
  });

  it("leaves every other native sentence to the operation's fallback", () => {
    const named = new Set(recognised.map(([name]) => name));
    const others = nativeSentences.filter((native) => !named.has(native.name));
    expect(others.map((native) => native.name)).toContain("kDownloadFailed");
    for (const native of others) {
      expect(classifyError(native.text, "window", "linux-x86_64"), `${native.name} (${native.header}): ${native.text}`).toBe(
        "generic",
      );
    }
  });

  // Native sentences as the core renders them, over the causes it puts below them.
  const rendered: [string, OperationLabel, ErrorCode][] = [
    [`${filled("kSendFailed", RELEASE_URL)}: Operation timed out after 10001 milliseconds with 0 bytes received`, "checkingGame", "timeout"],
    [`${filled("kSendFailed", RELEASE_URL)}: ${sentence("kReadTimedOut")}`, "checkingGame", "timeout"],
    [`${filled("kSendFailed", RELEASE_URL)}: Failed to connect to releases.example port 443: Connection refused`, "checkingGame", "connection"],
    [filled("kClientErrorStatus", "404", "Not Found", RELEASE_URL), "installing", "server"],
    [filled("kServerErrorStatus", "503", "Service Unavailable", RELEASE_URL), "checkingGame", "server"],
    [`${sentence("kCannotRetrieveRelease")}: dns error: failed to lookup address`, "checkingGame", "connection"],
    [`${sentence("kLockHeld")}: Resource temporarily unavailable (os error 11)`, "verifying", "busy"],
    // The earlier row wins when two phrases are present.
    [`${sentence("kInvalidReleaseSignature")}: ${sentence("kSymlinkRefused")}`, "installing", "verification"],
  ];

  it.each(rendered)("%s (%s) -> %s", (details, operation, code) => {
    expect(classifyError(details, operation, "linux-x86_64")).toBe(code);
  });
});

describe("classifyError on texts from outside the native sentences", () => {
  // The operating system's, the browser's and the page's own texts, with the operation they fail,
  // the platform and the expected code.
  const cases: [string, OperationLabel, string, ErrorCode][] = [
    ["No space left on device (os error 28)", "installing", "linux-x86_64", "diskSpace"],
    ["os error 112", "installing", "macos-x86_64", "diskSpace"],
    ["Permission denied (os error 13)", "installing", "linux-x86_64", "permission"],
    ["Read-only file system (os error 30)", "status", "linux-x86_64", "permission"],
    ["os error 5", "verifying", "windows-x86_64", "permission"],
    ["os error 5", "verifying", "linux-x86_64", "launch"],
    ["os error 32", "installing", "windows-x86_64", "fileLocked"],
    ["os error 32", "installing", "macos-x86_64", "install"],
    ["The launcher is not connected in the browser preview.", "checkingGame", "Browser preview", "configuration"],
    ["Download failed: deadline has elapsed", "installing", "linux-x86_64", "timeout"],
    ["Update feed answered with status code 503", "checkingLauncher", "linux-x86_64", "server"],
    ["Update feed answered with status code 302", "checkingLauncher", "linux-x86_64", "check"],
    ["TypeError: Failed to fetch", "openingLink", "Browser preview", "connection"],
    // A phrase that only occurs inside a web address does not count.
    ["Could not open https://example.com/timeout/permission-denied", "openingLink", "linux-x86_64", "browser"],
    ["No such file or directory (os error 2)", "status", "linux-x86_64", "installation"],
    ["No such file or directory (os error 2)", "changingFolder", "linux-x86_64", "folder"],
    ["Something odd", "installing", "linux-x86_64", "install"],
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
    expect(errorDetails(sentence("kDownloadPaused"))).toBe("Download paused. Verified chunks are saved; choose Resume to continue.");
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
      const record = makeErrorRecord(filled("kServerErrorStatus", "502", "Bad Gateway", "https://x/"), "installing", "linux-x86_64");
      expect(Object.keys(record)).toEqual(["code", "operation", "occurredAt", "details"]);
      expect(record).toMatchObject({ code: "server", operation: "installing", occurredAt: "2025-03-04T05:06:07.089Z" });
    } finally {
      vi.useRealTimers();
    }
  });
});
