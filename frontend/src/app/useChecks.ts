import { useRef, useState } from "react";
import { checkLauncherUpdate, checkRelease } from "../shell";
import type { Feedback } from "./useFeedback";
import type { Operations } from "./useOperations";

/**
 * The release check and the launcher check, each run by hand (it tells its outcome) or by a timer
 * (silent: it never disturbs what the user sees). Neither starts while an operation runs.
 */
export function useChecks(operations: Operations, feedback: Feedback) {
  const [releaseChecking, setReleaseChecking] = useState(false);
  const releaseCheckActive = useRef(false);
  const launcherCheckActive = useRef(false);
  const dismissedLauncherVersion = useRef<string | null>(null);
  const lastQuietReleaseErrorText = useRef<string | null>(null);
  const lastQuietLauncherErrorText = useRef<string | null>(null);

  const runReleaseCheck = async (silent = false) => {
    const gate = operations.gate.current;
    if (releaseCheckActive.current || gate.active) return;
    releaseCheckActive.current = true;
    setReleaseChecking(true);
    const generation = gate.generation;
    if (!silent) feedback.clearMessages();
    try {
      const reply = await checkRelease();
      // An operation that started meanwhile owns the state now; this answer is out of date.
      if (gate.generation !== generation) return;
      lastQuietReleaseErrorText.current = null;
      operations.setRelease(reply);
      if (!silent) {
        feedback.showNotice({ key: reply.updateAvailable ? "releaseReady" : "gameCurrent", values: { version: reply.version } });
      }
    } catch (failure) {
      if (gate.generation !== generation) return;
      if (silent) feedback.fileQuietly(failure, "checkingGame", lastQuietReleaseErrorText);
      else feedback.recordError(failure, "checkingGame");
    } finally {
      releaseCheckActive.current = false;
      setReleaseChecking(false);
    }
  };

  const runLauncherCheck = async (silent = false) => {
    if (launcherCheckActive.current || operations.gate.current.active) return;
    launcherCheckActive.current = true;
    try {
      const reply = await checkLauncherUpdate();
      lastQuietLauncherErrorText.current = null;
      // The timer does not bring back a version the user dismissed; a manual check does.
      if (!(silent && reply === dismissedLauncherVersion.current)) operations.setLauncherOffer(reply);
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

  const dismissLauncherOffer = () => {
    dismissedLauncherVersion.current = operations.launcherOfferRef.current;
    operations.setLauncherOffer(null);
  };

  return { releaseChecking, runReleaseCheck, runLauncherCheck, dismissLauncherOffer };
}
