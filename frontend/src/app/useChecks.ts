import { useRef, useState, type RefObject } from "react";
import { checkLauncherUpdate, checkRelease, type ReleaseCheck } from "../shell";
import type { Feedback } from "./useFeedback";
import type { LauncherUpdate } from "./useLauncherUpdate";
import type { OperationGate } from "./useOperationRunner";

/**
 * The release check and the launcher check, each run by hand (it tells its outcome) or by a timer
 * (silent: it never disturbs what the user sees). Neither starts while an operation runs.
 */
export function useChecks(
  gate: RefObject<OperationGate>,
  setRelease: (release: ReleaseCheck) => void,
  launcherUpdate: LauncherUpdate,
  feedback: Feedback,
) {
  const [releaseChecking, setReleaseChecking] = useState(false);
  const releaseCheckActive = useRef(false);
  const launcherCheckActive = useRef(false);
  const lastQuietReleaseErrorText = useRef<string | null>(null);
  const lastQuietLauncherErrorText = useRef<string | null>(null);

  const runReleaseCheck = async (silent = false) => {
    const operations = gate.current;
    if (releaseCheckActive.current || operations.active) return;
    releaseCheckActive.current = true;
    setReleaseChecking(true);
    const generation = operations.generation;
    if (!silent) feedback.clearMessages();
    try {
      const reply = await checkRelease();
      // An operation that started meanwhile owns the state now; this answer is out of date.
      if (operations.generation !== generation) return;
      lastQuietReleaseErrorText.current = null;
      setRelease(reply);
      if (!silent) {
        feedback.showNotice({ key: reply.updateAvailable ? "releaseReady" : "gameCurrent", values: { version: reply.version } });
      }
    } catch (failure) {
      if (operations.generation !== generation) return;
      if (silent) feedback.fileQuietly(failure, "checkingGame", lastQuietReleaseErrorText);
      else feedback.recordError(failure, "checkingGame");
    } finally {
      releaseCheckActive.current = false;
      setReleaseChecking(false);
    }
  };

  const runLauncherCheck = async (silent = false) => {
    if (launcherCheckActive.current || gate.current.active) return;
    launcherCheckActive.current = true;
    try {
      const reply = await checkLauncherUpdate();
      lastQuietLauncherErrorText.current = null;
      launcherUpdate.takeCheckAnswer(reply, silent);
      if (!silent) {
        feedback.showNotice(
          reply !== null
            ? { key: "launcherAvailable", values: { version: reply } }
            : { key: "launcherCurrent", values: { version: "" } },
        );
      }
    } catch (failure) {
      if (silent) feedback.fileQuietly(failure, "checkingLauncher", lastQuietLauncherErrorText);
      else feedback.recordError(failure, "checkingLauncher");
    } finally {
      launcherCheckActive.current = false;
    }
  };

  return { releaseChecking, runReleaseCheck, runLauncherCheck };
}
