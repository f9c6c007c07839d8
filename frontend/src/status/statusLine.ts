import type { TranslationKey } from "../i18n/en";
import {
  installedVersion,
  isConnected,
  isGameRunning,
  releaseHasUpdate,
  type LaunchState,
} from "./launchState";

/** Unlike the button, running outranks paused, and an update is named even with nothing installed. */
export function statusLineKey(state: LaunchState): TranslationKey {
  if (state.currentOperation !== null) return state.currentOperation;
  if (isGameRunning(state.gameStatus)) return "runningStatus";
  if (state.downloadPaused) return "paused";
  if (releaseHasUpdate(state.release)) return "updateAvailable";
  if (installedVersion(state.gameStatus) !== null) return "readyToPlay";
  if (isConnected(state.insideShell, state.gameStatus)) return "readyToInstall";
  return "notInstalled";
}
