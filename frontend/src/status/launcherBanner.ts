import type { TranslationKey } from "../i18n/en";
import type { LauncherUpdateProgress } from "../shell";
import type { LongOperation } from "./launchState";

export type LauncherBannerPhase = "offered" | "downloading" | "installing";

export interface LauncherBannerView {
  phase: LauncherBannerPhase;
  textKey: TranslationKey;
  /** Bytes received so far; null before the first progress event. */
  downloaded: number | null;
  updateDisabled: boolean;
  dismissDisabled: boolean;
}

export function launcherBanner(
  offer: string | null,
  operation: LongOperation | null,
  progress: LauncherUpdateProgress | null,
  gameRunning: boolean,
): LauncherBannerView | null {
  if (offer === null) return null;
  const updating = operation === "updatingLauncher";
  let phase: LauncherBannerPhase = "offered";
  if (updating) phase = progress?.installing === true ? "installing" : "downloading";
  const textKey: TranslationKey =
    phase === "offered" ? "launcherReady" : phase === "installing" ? "installingLauncher" : "downloadingLauncher";
  return {
    phase,
    textKey,
    downloaded: progress === null ? null : progress.downloaded,
    updateDisabled: operation !== null || gameRunning,
    dismissDisabled: updating,
  };
}
