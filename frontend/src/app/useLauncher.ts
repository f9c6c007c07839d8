import { useRef, useState } from "react";
import { launcherConfig, type GameLinkKey } from "../config/launcherConfig";
import { errorDetails, makeErrorRecord, type ErrorRecord, type OperationLabel } from "../errors/errorRecord";
import { loadLastError, saveLastError } from "../errors/lastError";
import {
  changeInstallFolder,
  checkLauncherUpdate,
  checkRelease,
  controlWindow,
  getStatus,
  installGame,
  installLauncherUpdate,
  isInsideShell,
  launchGame,
  openGameLink,
  pauseDownload,
  type GameStatus,
  type GraphicsApi,
  type InstallProgress,
  type LauncherUpdateProgress,
  type ReleaseCheck,
  type WindowAction,
} from "../shell";
import type { Notice } from "../status/feedbackBar";
import { effectiveGraphicsApi, type LongOperation } from "../status/launchState";
import { mainButtonInstalls } from "../status/mainButton";
import { useSyncedState } from "./useSyncedState";

/** Marks a native failure that only means the user paused the download. */
const PAUSED_TEXT = "Download paused.";

/** Values that must be current the moment they are read, never waiting for a redraw. */
interface SyncValues {
  operationActive: boolean;
  operationGeneration: number;
  releaseCheckActive: boolean;
  launcherCheckActive: boolean;
  dismissedLauncherVersion: string | null;
  lastStatusErrorText: string | null;
  lastQuietReleaseErrorText: string | null;
  lastQuietLauncherErrorText: string | null;
}

type QuietField = "lastQuietReleaseErrorText" | "lastQuietLauncherErrorText";

/**
 * The page's state and every operation that changes it. Long operations run one at a time;
 * the timer checks are silent and never disturb what the user sees.
 *
 * Every function here reads the synchronous mirrors and refs, never a rendered value, so a timer
 * or subscription that keeps the copy of an earlier render behaves exactly like a fresh one.
 */
export function useLauncher(graphicsPreference: () => GraphicsApi) {
  const gameId = launcherConfig.id;
  const [gameStatus, gameStatusRef, setGameStatus] = useSyncedState<GameStatus | null>(null);
  const [release, releaseRef, setRelease] = useSyncedState<ReleaseCheck | null>(null);
  const [downloadPaused, downloadPausedRef, setDownloadPaused] = useSyncedState(false);
  const [launcherOffer, launcherOfferRef, setLauncherOffer] = useSyncedState<string | null>(null);
  const [lastError, lastErrorRef, setLastError] = useSyncedState<ErrorRecord | null>(() => loadLastError(gameId));
  const [lastProgress, setLastProgress] = useState<InstallProgress | null>(null);
  const [launcherProgress, setLauncherProgress] = useState<LauncherUpdateProgress | null>(null);
  const [currentOperation, setCurrentOperation] = useState<LongOperation | null>(null);
  const [releaseChecking, setReleaseChecking] = useState(false);
  const [bannerError, setBannerError] = useState<ErrorRecord | null>(null);
  const [notice, setNotice] = useState<Notice | null>(null);

  const sync = useRef<SyncValues>({
    operationActive: false,
    operationGeneration: 0,
    releaseCheckActive: false,
    launcherCheckActive: false,
    dismissedLauncherVersion: null,
    lastStatusErrorText: null,
    lastQuietReleaseErrorText: null,
    lastQuietLauncherErrorText: null,
  });

  const platform = () => gameStatusRef.current?.platform ?? "";

  const recordError = (failure: unknown, operation: OperationLabel) => {
    const record = makeErrorRecord(failure, operation, platform());
    setLastError(record);
    saveLastError(gameId, record);
    setBannerError(record);
    setNotice(null);
  };

  /** Timer checks file a failure only once per distinct text, and never over another operation's record. */
  const fileQuietly = (failure: unknown, field: QuietField, operation: OperationLabel) => {
    const text = errorDetails(failure);
    if (text === sync.current[field]) return;
    sync.current[field] = text;
    const previous = lastErrorRef.current;
    if (previous !== null && previous.operation !== operation) return;
    const record = makeErrorRecord(failure, operation, platform());
    setLastError(record);
    saveLastError(gameId, record);
  };

  const noteStatusError = (failure: unknown, silent: boolean) => {
    const text = errorDetails(failure);
    if (text === sync.current.lastStatusErrorText) return;
    sync.current.lastStatusErrorText = text;
    if (!silent) recordError(failure, "status");
  };

  const refreshStatus = async (silentFailure: boolean) => {
    try {
      const status = await getStatus();
      sync.current.lastStatusErrorText = null;
      setGameStatus(status);
    } catch (failure) {
      noteStatusError(failure, silentFailure);
    }
  };

  const pollStatus = () => {
    if (sync.current.operationActive) return;
    void refreshStatus(false);
  };

  const runOperation = async (label: LongOperation, work: () => Promise<void>) => {
    const values = sync.current;
    if (values.operationActive) return;
    values.operationActive = true;
    values.operationGeneration += 1;
    setCurrentOperation(label);
    setBannerError(null);
    setNotice(null);
    let failed = false;
    try {
      await work();
    } catch (failure) {
      if (errorDetails(failure).includes(PAUSED_TEXT)) {
        setDownloadPaused(true);
        setNotice({ key: "pausedNotice" });
      } else {
        failed = true;
        recordError(failure, label);
      }
    }
    values.operationActive = false;
    setCurrentOperation(null);
    await refreshStatus(failed);
  };

  const startInstall = () =>
    runOperation("installing", async () => {
      setDownloadPaused(false);
      setLastProgress(null);
      const status = await installGame();
      setGameStatus(status);
      setRelease((previous) => (previous === null ? null : { ...previous, updateAvailable: false }));
      setNotice({ key: "filesVerified" });
    });

  const handlePlay = () => {
    const installed = gameStatusRef.current?.installed ?? null;
    const updateAvailable = releaseRef.current?.updateAvailable === true;
    if (mainButtonInstalls(downloadPausedRef.current, installed, updateAvailable)) return startInstall();
    const graphicsApi = effectiveGraphicsApi(isInsideShell, gameStatusRef.current, graphicsPreference());
    return runOperation("verifying", async () => {
      await launchGame(graphicsApi);
      setNotice({ key: "gameLaunched" });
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
      setNotice({ key: "folderChanged" });
    });

  const updateLauncher = () => {
    const offer = launcherOfferRef.current;
    if (offer === null) return Promise.resolve();
    return runOperation("updatingLauncher", async () => {
      setLauncherProgress(null);
      await installLauncherUpdate(offer);
      setLauncherOffer(null);
    });
  };

  const runReleaseCheck = async (silent = false) => {
    const values = sync.current;
    if (values.releaseCheckActive || values.operationActive) return;
    values.releaseCheckActive = true;
    setReleaseChecking(true);
    const generation = values.operationGeneration;
    if (!silent) {
      setBannerError(null);
      setNotice(null);
    }
    try {
      const reply = await checkRelease();
      // An operation that started meanwhile owns the state now; this answer is out of date.
      if (values.operationGeneration !== generation) return;
      values.lastQuietReleaseErrorText = null;
      setRelease(reply);
      if (!silent) {
        setNotice({ key: reply.updateAvailable ? "releaseReady" : "gameCurrent", values: { version: reply.version } });
      }
    } catch (failure) {
      if (values.operationGeneration !== generation) return;
      if (silent) fileQuietly(failure, "lastQuietReleaseErrorText", "checkingGame");
      else recordError(failure, "checkingGame");
    } finally {
      values.releaseCheckActive = false;
      setReleaseChecking(false);
    }
  };

  const runLauncherCheck = async (silent = false) => {
    const values = sync.current;
    if (values.launcherCheckActive || values.operationActive) return;
    values.launcherCheckActive = true;
    try {
      const reply = await checkLauncherUpdate();
      values.lastQuietLauncherErrorText = null;
      if (!(silent && reply === values.dismissedLauncherVersion)) setLauncherOffer(reply);
      if (!silent) {
        setNotice(
          reply !== null
            ? { key: "launcherAvailable", values: { version: reply } }
            : { key: "launcherCurrent", values: { version: "" } },
        );
      }
    } catch (failure) {
      if (silent) fileQuietly(failure, "lastQuietLauncherErrorText", "checkingLauncher");
      else recordError(failure, "checkingLauncher");
    } finally {
      values.launcherCheckActive = false;
    }
  };

  const dismissLauncherOffer = () => {
    sync.current.dismissedLauncherVersion = launcherOfferRef.current;
    setLauncherOffer(null);
  };

  const pause = () => {
    pauseDownload().catch((failure: unknown) => recordError(failure, "pausing"));
  };

  const openLink = (key: GameLinkKey) => {
    openGameLink(key).catch((failure: unknown) => recordError(failure, "openingLink"));
  };

  const windowAction = (action: WindowAction) => {
    controlWindow(action).catch((failure: unknown) => recordError(failure, "window"));
  };

  const dismissFeedback = () => {
    setBannerError(null);
    setNotice(null);
  };

  return {
    state: {
      gameStatus,
      release,
      downloadPaused,
      launcherOffer,
      lastError,
      lastProgress,
      launcherProgress,
      currentOperation,
      releaseChecking,
      bannerError,
      notice,
    },
    setLastProgress,
    setLauncherProgress,
    setBannerError,
    setNotice,
    recordError,
    pollStatus,
    startInstall,
    handlePlay,
    changeFolder,
    updateLauncher,
    runReleaseCheck,
    runLauncherCheck,
    dismissLauncherOffer,
    dismissFeedback,
    pause,
    openLink,
    windowAction,
  };
}

export type Launcher = ReturnType<typeof useLauncher>;
