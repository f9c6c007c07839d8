// The last recorded error survives restarts in local storage, and is trusted only after checking
// every member: the store may hold anything an older or damaged page left behind.
import { readStored, storageKey, writeStored } from "../storage/safeStorage";
import { MAX_DETAILS_LENGTH, isErrorCode, isOperationLabel, type ErrorRecord } from "./errorRecord";

// Sized for 16,000 characters that each needed a six-character JSON escape, plus the other members.
const MAX_STORED_LENGTH = MAX_DETAILS_LENGTH * 6 + 1_024;

export function lastErrorKey(gameId: string): string {
  return storageKey(gameId, "last-error:v1");
}

export function loadLastError(gameId: string): ErrorRecord | null {
  const text = readStored(lastErrorKey(gameId));
  if (text === null || text.length > MAX_STORED_LENGTH) return null;
  try {
    const stored: unknown = JSON.parse(text);
    if (typeof stored !== "object" || stored === null) return null;
    const { code, operation, occurredAt, details } = stored as Record<string, unknown>;
    if (!isErrorCode(code) || !isOperationLabel(operation)) return null;
    if (typeof details !== "string" || details.length > MAX_DETAILS_LENGTH) return null;
    if (typeof occurredAt !== "string" || Number.isNaN(Date.parse(occurredAt))) return null;
    return { code, operation, occurredAt, details };
  } catch {
    return null;
  }
}

export function saveLastError(gameId: string, record: ErrorRecord): void {
  const { code, operation, occurredAt, details } = record;
  writeStored(lastErrorKey(gameId), JSON.stringify({ code, operation, occurredAt, details }));
}
