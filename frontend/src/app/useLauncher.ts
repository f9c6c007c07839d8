import type { GameStatus } from "../shell";
import { useChecks } from "./useChecks";
import { useFeedback } from "./useFeedback";
import { useOperations } from "./useOperations";
import { useSyncedState } from "./useSyncedState";

/**
 * The page's state by concern: what it tells the user (feedback), the status and the long
 * operations, and the release and launcher checks. They share the game status, whose platform
 * decides how failures are classified.
 */
export function useLauncher() {
  const [gameStatus, gameStatusRef, setGameStatus] = useSyncedState<GameStatus | null>(null);
  const feedback = useFeedback(() => gameStatusRef.current?.platform ?? "");
  const operations = useOperations({ gameStatus, gameStatusRef, setGameStatus }, feedback);
  const checks = useChecks(operations, feedback);
  return { feedback, operations, checks };
}
