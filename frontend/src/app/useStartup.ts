import { useEffect } from "react";
import { hasLauncherUpdate, launcherConfig } from "../config/launcherConfig";
import {
  INSTALL_PROGRESS_EVENT,
  LAUNCHER_UPDATE_PROGRESS_EVENT,
  isInsideShell,
  readInstallProgress,
  readLauncherUpdateProgress,
} from "../shell";
import { useEventSubscription } from "./useEventSubscription";
import type { Launcher } from "./useLauncher";
import { useLauncherPolling, useReleasePolling, useStatusPolling } from "./usePolling";

/**
 * What the page starts when it opens, in this order: the launcher-update events and checks, the
 * title, the install events, the status and the release checks. (The preferences, the language and
 * the news follow in LauncherApp.)
 */
export function useStartup({ feedback, game, launcherUpdate, checks, pollStatus, gameStatus }: Launcher): void {
  useEventSubscription(
    isInsideShell && hasLauncherUpdate(),
    LAUNCHER_UPDATE_PROGRESS_EVENT,
    readLauncherUpdateProgress,
    launcherUpdate.setProgress,
    (failure) => feedback.recordError(failure, "checkingLauncher"),
  );
  useLauncherPolling(checks.runLauncherCheck);
  useEffect(() => {
    document.title = launcherConfig.name;
  }, []);
  useEventSubscription(isInsideShell, INSTALL_PROGRESS_EVENT, readInstallProgress, game.setLastProgress, (failure) =>
    feedback.recordError(failure, "progress"),
  );
  useStatusPolling(pollStatus);
  useReleasePolling(checks.runReleaseCheck, gameStatus?.configured === true);
}
