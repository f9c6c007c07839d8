import { useState } from "react";
import { launcherConfig } from "../config/launcherConfig";
import { errorDetails, makeErrorRecord, type ErrorRecord, type OperationLabel } from "../errors/errorRecord";
import { loadLastError, saveLastError } from "../errors/lastError";
import type { Notice } from "../status/feedbackBar";
import { useSyncedState } from "./useSyncedState";

/**
 * What the page tells the user about failures and outcomes: the feedback bar's error or notice, and
 * the last recorded error that survives restarts. `platform` gives the platform of the current
 * status, which decides how some failures are classified.
 */
export function useFeedback(platform: () => string) {
  const gameId = launcherConfig.id;
  const [bannerError, setBannerError] = useState<ErrorRecord | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [lastError, lastErrorRef, setLastError] = useSyncedState<ErrorRecord | null>(() => loadLastError(gameId));

  const keep = (record: ErrorRecord) => {
    setLastError(record);
    saveLastError(gameId, record);
  };

  /** Files a failure and shows it in the feedback bar in place of any notice. */
  const recordError = (failure: unknown, operation: OperationLabel) => {
    const record = makeErrorRecord(failure, operation, platform());
    keep(record);
    setBannerError(record);
    setNotice(null);
  };

  /**
   * Timer checks file a failure only once per distinct text (`lastText` holds the previous one),
   * never over another operation's record, and show nothing.
   */
  const fileQuietly = (failure: unknown, operation: OperationLabel, lastText: { current: string | null }) => {
    const text = errorDetails(failure);
    if (text === lastText.current) return;
    lastText.current = text;
    const previous = lastErrorRef.current;
    if (previous !== null && previous.operation !== operation) return;
    keep(makeErrorRecord(failure, operation, platform()));
  };

  /** For calls whose only outcome worth telling is their failure. */
  const fileFailure = (call: Promise<unknown>, operation: OperationLabel) => {
    call.catch((failure: unknown) => recordError(failure, operation));
  };

  const clearMessages = () => {
    setBannerError(null);
    setNotice(null);
  };

  return {
    bannerError,
    notice,
    lastError,
    recordError,
    fileQuietly,
    fileFailure,
    showNotice: setNotice,
    clearMessages,
    clearError: () => setBannerError(null),
  };
}

export type Feedback = ReturnType<typeof useFeedback>;
