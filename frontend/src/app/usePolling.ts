import { useEffect, useEffectEvent } from "react";
import { hasLauncherUpdate } from "../config/launcherConfig";
import { isInsideShell } from "../shell";

export const STATUS_INTERVAL_MS = 5_000;
export const RELEASE_INTERVAL_MS = 10_000;
export const LAUNCHER_FIRST_CHECK_MS = 1_500;
export const LAUNCHER_INTERVAL_MS = 1_800_000;

/** The status at once and every 5 s; a tick during an operation is skipped, not delayed. */
export function useStatusPolling(pollStatus: () => void): void {
  const poll = useEffectEvent(pollStatus);
  useEffect(() => {
    poll();
    const timer = window.setInterval(() => poll(), STATUS_INTERVAL_MS);
    return () => window.clearInterval(timer);
  }, []);
}

/** Silent release checks while the release server is configured; restarted whenever that changes. */
export function useReleasePolling(runReleaseCheck: (silent: boolean) => Promise<void>, configured: boolean): void {
  const check = useEffectEvent(() => void runReleaseCheck(true));
  useEffect(() => {
    if (!isInsideShell || !configured) return;
    check();
    const timer = window.setInterval(() => check(), RELEASE_INTERVAL_MS);
    return () => window.clearInterval(timer);
  }, [configured]);
}

/** Silent launcher checks 1.5 s after start and then every 30 minutes counted from start. */
export function useLauncherPolling(runLauncherCheck: (silent: boolean) => Promise<void>): void {
  const check = useEffectEvent(() => void runLauncherCheck(true));
  useEffect(() => {
    if (!isInsideShell || !hasLauncherUpdate()) return;
    const first = window.setTimeout(() => check(), LAUNCHER_FIRST_CHECK_MS);
    const timer = window.setInterval(() => check(), LAUNCHER_INTERVAL_MS);
    return () => {
      window.clearTimeout(first);
      window.clearInterval(timer);
    };
  }, []);
}
