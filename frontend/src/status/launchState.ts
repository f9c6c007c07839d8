import type { GameStatus, GraphicsApi, InstallProgress, ReleaseCheck } from "../shell";

/** The long operations; at most one runs at a time. */
export type LongOperation = "installing" | "verifying" | "changingFolder" | "updatingLauncher";

/** The slice of the page state that the launch zone is drawn from. */
export interface LaunchState {
  insideShell: boolean;
  gameStatus: GameStatus | null;
  release: ReleaseCheck | null;
  downloadPaused: boolean;
  currentOperation: LongOperation | null;
  lastProgress: InstallProgress | null;
}

/** Inside the shell and talking to a configured release server. */
export function isConnected(insideShell: boolean, gameStatus: GameStatus | null): boolean {
  return insideShell && gameStatus !== null && gameStatus.configured === true;
}

/** Graphics overrides exist only for Windows builds of the game (and in the preview, to show them). */
export function hasGraphicsChoice(insideShell: boolean, gameStatus: GameStatus | null): boolean {
  if (!insideShell) return true;
  return gameStatus !== null && gameStatus.platform.startsWith("windows-");
}

export function effectiveGraphicsApi(
  insideShell: boolean,
  gameStatus: GameStatus | null,
  preferred: GraphicsApi,
): GraphicsApi {
  return hasGraphicsChoice(insideShell, gameStatus) ? preferred : "automatic";
}

export function installedVersion(gameStatus: GameStatus | null): string | null {
  return gameStatus?.installed ?? null;
}

export function isGameRunning(gameStatus: GameStatus | null): boolean {
  return gameStatus?.running === true;
}

export function releaseHasUpdate(release: ReleaseCheck | null): boolean {
  return release?.updateAvailable === true;
}
