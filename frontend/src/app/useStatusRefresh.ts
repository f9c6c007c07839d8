import { useRef } from "react";
import { errorDetails } from "../errors/errorRecord";
import { getStatus, type GameStatus } from "../shell";
import type { Feedback } from "./useFeedback";

/**
 * Asks the native side for the game status. A failure is filed once per distinct text, until a
 * status call succeeds again.
 */
export function useStatusRefresh(setGameStatus: (status: GameStatus) => void, feedback: Feedback) {
  const lastStatusErrorText = useRef<string | null>(null);

  const noteStatusError = (failure: unknown, silent: boolean) => {
    const text = errorDetails(failure);
    if (text === lastStatusErrorText.current) return;
    lastStatusErrorText.current = text;
    if (!silent) feedback.recordError(failure, "status");
  };

  /** `silentFailure` only remembers the failure's text, as after a failed operation. */
  const refreshStatus = async (silentFailure: boolean) => {
    try {
      const status = await getStatus();
      lastStatusErrorText.current = null;
      setGameStatus(status);
    } catch (failure) {
      noteStatusError(failure, silentFailure);
    }
  };

  return refreshStatus;
}
