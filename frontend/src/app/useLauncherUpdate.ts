import { useRef, useState } from "react";
import { installLauncherUpdate, type LauncherUpdateProgress } from "../shell";
import type { RunOperation } from "./useOperationRunner";
import { useSyncedState } from "./useSyncedState";

/**
 * The launcher version offered by the checks, the progress of its installation, its dismissal and
 * the operation that installs it.
 */
export function useLauncherUpdate(runOperation: RunOperation) {
  const [offer, offerRef, setOffer] = useSyncedState<string | null>(null);
  const [progress, setProgress] = useState<LauncherUpdateProgress | null>(null);
  const dismissedVersion = useRef<string | null>(null);

  /** A check's answer; the timer does not bring back a version the user dismissed, a manual check does. */
  const takeCheckAnswer = (version: string | null, silent: boolean) => {
    if (!(silent && version === dismissedVersion.current)) setOffer(version);
  };

  const dismiss = () => {
    dismissedVersion.current = offerRef.current;
    setOffer(null);
  };

  const install = () => {
    const version = offerRef.current;
    if (version === null) return Promise.resolve();
    return runOperation("updatingLauncher", async () => {
      setProgress(null);
      await installLauncherUpdate(version);
      setOffer(null);
    });
  };

  return { offer, progress, setProgress, takeCheckAnswer, dismiss, install };
}

export type LauncherUpdate = ReturnType<typeof useLauncherUpdate>;
