import { useRef, useState, type RefObject } from "react";
import { errorDetails } from "../errors/errorRecord";
import type { LongOperation } from "../status/launchState";
import type { Feedback } from "./useFeedback";

/** Marks a native failure that only means the user paused the download. */
const PAUSED_TEXT = "Download paused.";

/**
 * The synchronous state of the runner. `active` is set before an operation's first wait, so a
 * second click or tick that comes before the redraw is refused.
 */
export interface OperationGate {
  active: boolean;
  /** Counts started operations; a check that began under an older count drops its answer. */
  generation: number;
}

export type RunOperation = (label: LongOperation, work: () => Promise<void>) => Promise<void>;

/**
 * Runs the long operations one at a time: the gate refuses a second while one runs, the feedback
 * tells the outcome, and the status is refreshed after each. A failure that only says the download
 * was paused calls `onPaused` instead of being recorded.
 */
export function useOperationRunner(
  feedback: Feedback,
  refreshStatus: (silentFailure: boolean) => Promise<void>,
  onPaused: () => void,
) {
  const [currentOperation, setCurrentOperation] = useState<LongOperation | null>(null);
  const gate = useRef<OperationGate>({ active: false, generation: 0 });

  const runOperation: RunOperation = async (label, work) => {
    const values = gate.current;
    if (values.active) return;
    values.active = true;
    values.generation += 1;
    setCurrentOperation(label);
    feedback.clearMessages();
    let failed = false;
    try {
      await work();
    } catch (failure) {
      if (errorDetails(failure).includes(PAUSED_TEXT)) {
        onPaused();
        feedback.showNotice({ key: "pausedNotice" });
      } else {
        failed = true;
        feedback.recordError(failure, label);
      }
    } finally {
      values.active = false;
      setCurrentOperation(null);
    }
    // After a failed operation a failing refresh only remembers its text: one banner is enough.
    await refreshStatus(failed);
  };

  return { currentOperation, gate: gate as RefObject<OperationGate>, runOperation };
}
