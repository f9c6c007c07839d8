import { useEffect } from "react";
import { hasLauncherUpdate } from "../config/launcherConfig";
import { isInsideShell } from "../shell";
import type { Launcher } from "./useLauncher";

export const STATUS_INTERVAL_MS = 5_000;
export const RELEASE_INTERVAL_MS = 10_000;
export const LAUNCHER_FIRST_CHECK_MS = 1_500;
export const LAUNCHER_INTERVAL_MS = 1_800_000;

/** The status at once and every 5 s; a tick during an operation is skipped, not delayed. */
export function useStatusPolling(launcher: Launcher): void {
  useEffect(() => {
    launcher.pollStatus();
    const timer = window.setInterval(launcher.pollStatus, STATUS_INTERVAL_MS);
    return () => window.clearInterval(timer);
  }, []);
}

/** Silent release checks while the release server is configured; restarted whenever that changes. */
export function useReleasePolling(launcher: Launcher, configured: boolean): void {
  useEffect(() => {
    if (!isInsideShell || !configured) return;
    const check = () => void launcher.runReleaseCheck(true);
    check();
    const timer = window.setInterval(check, RELEASE_INTERVAL_MS);
    return () => window.clearInterval(timer);
  }, [configured]);
}

/** Silent launcher checks 1.5 s after start and then every 30 minutes counted from start. */
export function useLauncherPolling(launcher: Launcher): void {
  useEffect(() => {
    if (!isInsideShell || !hasLauncherUpdate()) return;
    const check = () => void launcher.runLauncherCheck(true);
    const first = window.setTimeout(check, LAUNCHER_FIRST_CHECK_MS);
    const timer = window.setInterval(check, LAUNCHER_INTERVAL_MS);
    return () => {
      window.clearTimeout(first);
      window.clearInterval(timer);
    };
  }, []);
}
