import { useRef, useState, type RefObject } from "react";
import { errorDetails } from "../errors/errorRecord";
import {
  changeInstallFolder,
  getStatus,
  installGame,
  installLauncherUpdate,
  isInsideShell,
  launchGame,
  type GameStatus,
  type GraphicsApi,
  type InstallProgress,
  type LauncherUpdateProgress,
  type ReleaseCheck,
} from "../shell";
import { effectiveGraphicsApi, type LongOperation } from "../status/launchState";
import { mainButtonInstalls } from "../status/mainButton";
import type { Feedback } from "./useFeedback";
import { useSyncedState, type SyncedState } from "./useSyncedState";

/** Marks a native failure that only means the user paused the download. */
const PAUSED_TEXT = "Download paused.";

/** The game status as the page holds it: shared with the feedback, whose records name its platform. */
export interface GameStatusState {
  gameStatus: GameStatus | null;
  gameStatusRef: SyncedState<GameStatus | null>[1];
  setGameStatus: SyncedState<GameStatus | null>[2];
}

/** Set before the first wait, so a second click or tick that comes before the redraw is refused. */
export interface OperationGate {
  active: boolean;
  /** Counts started operations; a check that began under an older count drops its answer. */
  generation: number;
}

/**
 * The game status and the long operations (install, launch, folder change, launcher update), which
 * run one at a time. Every function reads the synchronous mirrors, never a rendered value, so a
 * timer or subscription holding the copy of an earlier render behaves exactly like a fresh one.
 */
export function useOperations(status: GameStatusState, feedback: Feedback) {
  const { gameStatus, gameStatusRef, setGameStatus } = status;
  const [release, releaseRef, setRelease] = useSyncedState<ReleaseCheck | null>(null);
  const [downloadPaused, downloadPausedRef, setDownloadPaused] = useSyncedState(false);
  const [launcherOffer, launcherOfferRef, setLauncherOffer] = useSyncedState<string | null>(null);
  const [lastProgress, setLastProgress] = useState<InstallProgress | null>(null);
  const [launcherProgress, setLauncherProgress] = useState<LauncherUpdateProgress | null>(null);
  const [currentOperation, setCurrentOperation] = useState<LongOperation | null>(null);
  const gate = useRef<OperationGate>({ active: false, generation: 0 });
  // A status failure is filed once per distinct text, until a status call succeeds again.
  const lastStatusErrorText = useRef<string | null>(null);

  const noteStatusError = (failure: unknown, silent: boolean) => {
    const text = errorDetails(failure);
    if (text === lastStatusErrorText.current) return;
    lastStatusErrorText.current = text;
    if (!silent) feedback.recordError(failure, "status");
  };

  const refreshStatus = async (silentFailure: boolean) => {
    try {
      const status = await getStatus();
      lastStatusErrorText.current = null;
      setGameStatus(status);
    } catch (failure) {
      noteStatusError(failure, silentFailure);
    }
  };

  /** A tick during an operation is skipped, not delayed. */
  const pollStatus = () => {
    if (gate.current.active) return;
    void refreshStatus(false);
  };

  const runOperation = async (label: LongOperation, work: () => Promise<void>) => {
    const values = gate.current;
    if (values.active) return;
    values.active = true;
    values.generation += 1;
    setCurrentOperation(label);
    feedback.clearMessages();
    let failed = false;
    try {
      await work();
    } catch (failure) {
      if (errorDetails(failure).includes(PAUSED_TEXT)) {
        setDownloadPaused(true);
        feedback.showNotice({ key: "pausedNotice" });
      } else {
        failed = true;
        feedback.recordError(failure, label);
      }
    } finally {
      values.active = false;
      setCurrentOperation(null);
    }
    // After a failed operation a failing refresh only remembers its text: one banner is enough.
    await refreshStatus(failed);
  };

  const startInstall = () =>
    runOperation("installing", async () => {
      setDownloadPaused(false);
      setLastProgress(null);
      const status = await installGame();
      setGameStatus(status);
      setRelease((previous) => (previous === null ? null : { ...previous, updateAvailable: false }));
      feedback.showNotice({ key: "filesVerified" });
    });

  /** Installs (also updates and resumes) unless the installed version is current; then launches. */
  const handlePlay = (preferredGraphicsApi: GraphicsApi) => {
    const installed = gameStatusRef.current?.installed ?? null;
    const updateAvailable = releaseRef.current?.updateAvailable === true;
    if (mainButtonInstalls(downloadPausedRef.current, installed, updateAvailable)) return startInstall();
    const graphicsApi = effectiveGraphicsApi(isInsideShell, gameStatusRef.current, preferredGraphicsApi);
    return runOperation("verifying", async () => {
      await launchGame(graphicsApi);
      feedback.showNotice({ key: "gameLaunched" });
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
      feedback.showNotice({ key: "folderChanged" });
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

  return {
    gameStatus,
    release,
    downloadPaused,
    launcherOffer,
    lastProgress,
    launcherProgress,
    currentOperation,
    gate: gate as RefObject<OperationGate>,
    setRelease,
    setLauncherOffer,
    launcherOfferRef,
    setLastProgress,
    setLauncherProgress,
    pollStatus,
    startInstall,
    handlePlay,
    changeFolder,
    updateLauncher,
  };
}

export type Operations = ReturnType<typeof useOperations>;
