import type { TranslationKey } from "../i18n/en";
import {
  installedVersion,
  isConnected,
  isGameRunning,
  releaseHasUpdate,
  type LaunchState,
} from "./launchState";

export type MainButtonIcon = "spinner" | "play" | "download";

export interface MainButtonView {
  labelKey: TranslationKey;
  icon: MainButtonIcon;
  disabled: boolean;
}

/** What the idle button offers; an operation's own label takes precedence while it runs. */
export function playLabelKey(state: LaunchState): TranslationKey {
  const installed = installedVersion(state.gameStatus) !== null;
  if (state.downloadPaused) return "resume";
  if (isGameRunning(state.gameStatus)) return "running";
  if (releaseHasUpdate(state.release) && installed) return "updateGame";
  if (installed) return "play";
  return "install";
}

export function mainButton(state: LaunchState): MainButtonView {
  const installed = installedVersion(state.gameStatus) !== null;
  const labelKey = state.currentOperation ?? playLabelKey(state);
  let icon: MainButtonIcon = "download";
  if (state.currentOperation !== null) icon = "spinner";
  else if (installed && !releaseHasUpdate(state.release)) icon = "play";
  const disabled =
    state.currentOperation !== null ||
    state.gameStatus === null ||
    isGameRunning(state.gameStatus) ||
    (!isConnected(state.insideShell, state.gameStatus) && !installed);
  return { labelKey, icon, disabled };
}

/** Pressing the button installs (also updates and resumes) unless a current version can simply start. */
export function mainButtonInstalls(
  downloadPaused: boolean,
  installed: string | null,
  updateAvailable: boolean,
): boolean {
  return downloadPaused || installed === null || updateAvailable;
}

export function repairEnabled(state: LaunchState): boolean {
  return (
    isConnected(state.insideShell, state.gameStatus) &&
    installedVersion(state.gameStatus) !== null &&
    state.currentOperation === null &&
    !isGameRunning(state.gameStatus)
  );
}
