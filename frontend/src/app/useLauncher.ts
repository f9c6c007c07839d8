import type { GameStatus } from "../shell";
import { useChecks } from "./useChecks";
import { useFeedback } from "./useFeedback";
import { useGameOperations } from "./useGameOperations";
import { useLauncherUpdate } from "./useLauncherUpdate";
import { useOperationRunner } from "./useOperationRunner";
import { useStatusRefresh } from "./useStatusRefresh";
import { useSyncedState } from "./useSyncedState";

/**
 * The page's state by concern: what it tells the user (feedback), the game status, the long
 * operations of the game and of the launcher update, and the release and launcher checks. They
 * share the game status, whose platform decides how failures are classified, the runner's gate, and
 * whether the last install was paused (an outcome of the runner that the game's operations read).
 */
export function useLauncher() {
  const gameStatus = useSyncedState<GameStatus | null>(null);
  const [, gameStatusRef, setGameStatus] = gameStatus;
  const downloadPaused = useSyncedState(false);
  const [, , setDownloadPaused] = downloadPaused;

  const feedback = useFeedback(() => gameStatusRef.current?.platform ?? "");
  const refreshStatus = useStatusRefresh(setGameStatus, feedback);
  const { currentOperation, gate, runOperation } = useOperationRunner(feedback, refreshStatus, () => setDownloadPaused(true));
  // The timer's refresh: a tick during an operation is skipped, not delayed.
  const pollStatus = () => {
    if (!gate.current.active) void refreshStatus(false);
  };
  const game = useGameOperations(gameStatus, downloadPaused, runOperation, feedback);
  const launcherUpdate = useLauncherUpdate(runOperation);
  const checks = useChecks(gate, game.setRelease, launcherUpdate, feedback);

  return {
    feedback,
    gameStatus: gameStatus[0],
    downloadPaused: downloadPaused[0],
    currentOperation,
    pollStatus,
    game,
    launcherUpdate,
    checks,
  };
}

export type Launcher = ReturnType<typeof useLauncher>;
