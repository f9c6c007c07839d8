import type { TranslationKey } from "../i18n/en";
import type { InstallProgress } from "../shell";
import type { LongOperation } from "./launchState";

/** Whole percent, halves up, capped at 100; 0 until a progress event with a known total arrives. */
export function progressPercent(progress: InstallProgress | null): number {
  if (progress === null || !progress.total) return 0;
  const percent = Math.floor((progress.completed / progress.total) * 100 + 0.5);
  return Math.min(100, Math.max(0, percent));
}

export interface DownloadPanelView {
  captionKey: TranslationKey;
  /** Only an install can be paused and has download and reuse figures. */
  installing: boolean;
  percent: number;
  downloaded: number;
  completed: number;
  total: number;
  reused: number;
}

function captionKey(operation: LongOperation, progress: InstallProgress | null): TranslationKey {
  if (operation === "changingFolder") return "copyingFiles";
  if (progress === null) return "connecting";
  if (progress.phase === "checking") return "checkingRelease";
  if (progress.phase === "complete") return "verified";
  return "preparingFiles";
}

/** The panel exists only while files are being installed or moved. */
export function downloadPanel(
  operation: LongOperation | null,
  progress: InstallProgress | null,
): DownloadPanelView | null {
  if (operation !== "installing" && operation !== "changingFolder") return null;
  return {
    captionKey: captionKey(operation, progress),
    installing: operation === "installing",
    percent: progressPercent(progress),
    downloaded: progress?.downloaded ?? 0,
    completed: progress?.completed ?? 0,
    total: progress?.total ?? 0,
    reused: progress?.reused ?? 0,
  };
}
