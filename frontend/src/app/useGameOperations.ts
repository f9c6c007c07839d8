import { useState } from "react";
import {
  changeInstallFolder,
  installGame,
  isInsideShell,
  launchGame,
  type GameStatus,
  type GraphicsApi,
  type InstallProgress,
  type ReleaseCheck,
} from "../shell";
import { effectiveGraphicsApi } from "../status/launchState";
import { mainButtonInstalls } from "../status/mainButton";
import type { Feedback } from "./useFeedback";
import type { RunOperation } from "./useOperationRunner";
import { useSyncedState, type SyncedState } from "./useSyncedState";

/**
 * The game's install, launch and folder change, and what the page knows of the game beside its
 * status: the last release check, whether the last install was paused (`paused`, which the runner
 * sets) and the last install progress. Every function reads the synchronous mirrors, never a
 * rendered value, so a timer or subscription holding the copy of an earlier render behaves exactly
 * like a fresh one.
 */
export function useGameOperations(
  gameStatus: SyncedState<GameStatus | null>,
  paused: SyncedState<boolean>,
  runOperation: RunOperation,
  feedback: Feedback,
) {
  const [, gameStatusRef, setGameStatus] = gameStatus;
  const [, downloadPausedRef, setDownloadPaused] = paused;
  const [release, releaseRef, setRelease] = useSyncedState<ReleaseCheck | null>(null);
  const [lastProgress, setLastProgress] = useState<InstallProgress | null>(null);

  const startInstall = () =>
    runOperation("installing", async () => {
      setDownloadPaused(false);
      setLastProgress(null);
      const status = await installGame();
      setGameStatus(status);
      setRelease((previous) => (previous === null ? null : { ...previous, updateAvailable: false }));
      feedback.showNotice({ key: "filesVerified" });
    });

  /** Installs (also updates and resumes) unless the installed version is current; then launches. */
  const handlePlay = (preferredGraphicsApi: GraphicsApi) => {
    const installed = gameStatusRef.current?.installed ?? null;
    const updateAvailable = releaseRef.current?.updateAvailable === true;
    if (mainButtonInstalls(downloadPausedRef.current, installed, updateAvailable)) return startInstall();
    const graphicsApi = effectiveGraphicsApi(isInsideShell, gameStatusRef.current, preferredGraphicsApi);
    return runOperation("verifying", async () => {
      await launchGame(graphicsApi);
      feedback.showNotice({ key: "gameLaunched" });
    });
  };

  const changeFolder = (pickerTitle: string) =>
    runOperation("changingFolder", async () => {
      setLastProgress(null);
      const status = await changeInstallFolder(pickerTitle);
      if (status === null) return;
      setGameStatus(status);
      setDownloadPaused(false);
      setRelease(null);
      feedback.showNotice({ key: "folderChanged" });
    });

  return { release, setRelease, lastProgress, setLastProgress, startInstall, handlePlay, changeFolder };
}
