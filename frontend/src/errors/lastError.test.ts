import { afterEach, describe, expect, it, vi } from "vitest";
import type { ErrorRecord } from "./errorRecord";
import { lastErrorKey, loadLastError, saveLastError } from "./lastError";

const record: ErrorRecord = {
  code: "server",
  operation: "installing",
  occurredAt: "2025-01-02T03:04:05.678Z",
  details: "HTTP status server error (503 Service Unavailable) for url (https://x/)",
};

afterEach(() => window.localStorage.clear());

describe("loadLastError", () => {
  it("reads back a saved record with its members in order", () => {
    saveLastError("myrrowzelku", record);
    expect(window.localStorage.getItem("zelku-launcher:myrrowzelku:last-error:v1")).toBe(
      JSON.stringify({ code: "server", operation: "installing", occurredAt: record.occurredAt, details: record.details }),
    );
    const loaded = loadLastError("myrrowzelku");
    expect(loaded).toEqual(record);
    expect(Object.keys(loaded!)).toEqual(["code", "operation", "occurredAt", "details"]);
  });

  it("drops members it does not know", () => {
    window.localStorage.setItem(lastErrorKey("g"), JSON.stringify({ ...record, message: "old", extra: 1 }));
    expect(loadLastError("g")).toEqual(record);
  });

  it.each([
    ["nothing stored", null],
    ["not JSON", "{"],
    ["JSON null", "null"],
    ["an array", JSON.stringify([record])],
    ["an inherited member name as code", JSON.stringify({ ...record, code: "toString" })],
    ["an unknown code", JSON.stringify({ ...record, code: "disk" })],
    ["an unknown operation", JSON.stringify({ ...record, operation: "launching" })],
    ["details that are not a text", JSON.stringify({ ...record, details: { text: "x" } })],
    ["details over 16,000 characters", JSON.stringify({ ...record, details: "x".repeat(16_001) })],
    ["a date that does not parse", JSON.stringify({ ...record, occurredAt: "yesterday" })],
    ["a date that is not a text", JSON.stringify({ ...record, occurredAt: 1_700_000_000_000 })],
    ["a text over 97,024 characters", JSON.stringify({ ...record, details: "x" }) + " ".repeat(97_024)],
  ])("ignores %s", (_case, stored) => {
    if (stored !== null) window.localStorage.setItem(lastErrorKey("g"), stored);
    expect(loadLastError("g")).toBeNull();
  });

  it("accepts details of exactly 16,000 characters", () => {
    window.localStorage.setItem(lastErrorKey("g"), JSON.stringify({ ...record, details: "\u0001".repeat(16_000) }));
    expect(loadLastError("g")?.details).toHaveLength(16_000);
  });

  it("treats storage failures as nothing stored and ignores failed writes", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => saveLastError("g", record)).not.toThrow();
    expect(loadLastError("g")).toBeNull();
  });
});
