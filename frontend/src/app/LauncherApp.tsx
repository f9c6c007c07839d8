import { useEffect, useMemo, useRef, useState } from "react";
import { Backdrop } from "../components/Backdrop";
import { FeedbackBar } from "../components/FeedbackBar";
import { LauncherDialog, type DialogView } from "../components/LauncherDialog";
import { LauncherUpdateBanner } from "../components/LauncherUpdateBanner";
import { NewsArticleView } from "../components/NewsArticleView";
import { NewsScene } from "../components/NewsScene";
import { SettingsView } from "../components/SettingsView";
import { Sidebar } from "../components/Sidebar";
import { SupportView } from "../components/SupportView";
import { TitleBar } from "../components/TitleBar";
import { hasLauncherUpdate, launcherConfig } from "../config/launcherConfig";
import type { LanguageCode } from "../i18n";
import { LocaleContext, makeLocale } from "../i18n/LocaleContext";
import type { NewsArticle } from "../news";
import {
  INSTALL_PROGRESS_EVENT,
  LAUNCHER_UPDATE_PROGRESS_EVENT,
  controlWindow,
  isInsideShell,
  openGameLink,
  pauseDownload,
  readInstallProgress,
  readLauncherUpdateProgress,
  type GraphicsApi,
} from "../shell";
import { feedbackBar } from "../status/feedbackBar";
import { launcherBanner } from "../status/launcherBanner";
import { effectiveGraphicsApi, hasGraphicsChoice, isConnected, type LaunchState } from "../status/launchState";
import { loadPreferences, savePreferences, type Preferences } from "./preferences";
import { useBottomBarsRoom } from "./useBottomBarsRoom";
import { useEventSubscription } from "./useEventSubscription";
import { useLauncher } from "./useLauncher";
import { useNewsRefresh } from "./useNewsRefresh";
import { useLauncherPolling, useReleasePolling, useStatusPolling } from "./usePolling";

interface LauncherAppProps {
  systemLanguages: readonly string[];
}

export function LauncherApp({ systemLanguages }: LauncherAppProps) {
  const gameId = launcherConfig.id;
  const [preferences, setPreferences] = useState<Preferences>(() => loadPreferences(gameId, systemLanguages));
  const [dialogView, setDialogView] = useState<DialogView>("none");
  const [selectedArticle, setSelectedArticle] = useState<NewsArticle | null>(null);
  const { feedback, operations, checks } = useLauncher();

  // Start-up order: launcher-update events and checks, title, install events, status, release
  // checks, preferences, language, news.
  useEventSubscription(
    isInsideShell && hasLauncherUpdate(),
    LAUNCHER_UPDATE_PROGRESS_EVENT,
    readLauncherUpdateProgress,
    operations.setLauncherProgress,
    (failure) => feedback.recordError(failure, "checkingLauncher"),
  );
  useLauncherPolling(checks.runLauncherCheck);
  useEffect(() => {
    document.title = launcherConfig.name;
  }, []);
  useEventSubscription(isInsideShell, INSTALL_PROGRESS_EVENT, readInstallProgress, operations.setLastProgress, (failure) =>
    feedback.recordError(failure, "progress"),
  );
  useStatusPolling(operations.pollStatus);
  useReleasePolling(checks.runReleaseCheck, operations.gameStatus?.configured === true);
  useEffect(() => savePreferences(gameId, preferences), [gameId, preferences]);
  useEffect(() => {
    document.documentElement.lang = preferences.language;
  }, [preferences.language]);
  const newsItems = useNewsRefresh();

  const locale = useMemo(() => makeLocale(preferences.language), [preferences.language]);
  const { t } = locale;

  const updatePreferences = (change: Partial<Preferences>) => setPreferences((previous) => ({ ...previous, ...change }));
  const closeDialog = () => setDialogView("none");

  const { gameStatus, currentOperation } = operations;
  const launch: LaunchState = {
    insideShell: isInsideShell,
    gameStatus,
    release: operations.release,
    downloadPaused: operations.downloadPaused,
    currentOperation,
    lastProgress: operations.lastProgress,
  };
  const connected = isConnected(isInsideShell, gameStatus);
  const graphicsChoice = hasGraphicsChoice(isInsideShell, gameStatus);
  const graphicsApi: GraphicsApi = effectiveGraphicsApi(isInsideShell, gameStatus, preferences.graphicsApi);
  const feedbackView = feedbackBar(feedback.bannerError, feedback.notice);
  const banner = launcherBanner(operations.launcherOffer, currentOperation, operations.launcherProgress, gameStatus?.running === true);
  const shellRef = useRef<HTMLDivElement>(null);
  useBottomBarsRoom(shellRef, feedbackView !== null, banner !== null);

  return (
    <LocaleContext.Provider value={locale}>
      <div ref={shellRef} className={preferences.reducedEffects ? "app-shell reduced-effects" : "app-shell"}>
        <Backdrop />
        <TitleBar
          insideShell={isInsideShell}
          onOpenSettings={() => setDialogView("settings")}
          onOpenHelp={() => setDialogView("support")}
          onLanguageChange={(language: LanguageCode) => updatePreferences({ language })}
          onWindowAction={(action) => feedback.fileFailure(controlWindow(action), "window")}
        />
        <Sidebar
          launch={launch}
          onOpenLink={(key) => feedback.fileFailure(openGameLink(key), "openingLink")}
          onPlay={() => void operations.handlePlay(preferences.graphicsApi)}
          onRepair={() => void operations.startInstall()}
          onPause={() => feedback.fileFailure(pauseDownload(), "pausing")}
        />
        <NewsScene
          articles={newsItems}
          dialogOpen={dialogView !== "none"}
          reducedEffects={preferences.reducedEffects}
          onOpenArticle={(article) => {
            setSelectedArticle(article);
            setDialogView("news");
          }}
        />
        {feedbackView && (
          <FeedbackBar
            view={feedbackView}
            onHelp={() => {
              feedback.clearError();
              setDialogView("support");
            }}
            onDismiss={feedback.clearMessages}
          />
        )}
        <LauncherDialog view={dialogView} onClose={closeDialog}>
          {dialogView === "news" && selectedArticle && <NewsArticleView article={selectedArticle} />}
          {dialogView === "settings" && (
            <SettingsView
              insideShell={isInsideShell}
              gameStatus={gameStatus}
              connected={connected}
              graphicsChoice={graphicsChoice}
              graphicsApi={graphicsApi}
              reducedEffects={preferences.reducedEffects}
              operationRunning={currentOperation !== null}
              releaseChecking={checks.releaseChecking}
              onGraphicsApi={(api) => updatePreferences({ graphicsApi: api })}
              onToggleReducedEffects={() => updatePreferences({ reducedEffects: !preferences.reducedEffects })}
              onClose={closeDialog}
              onChangeFolder={() => void operations.changeFolder(t("chooseFolder"))}
              onCheckUpdates={() => void checks.runReleaseCheck()}
              onRepair={() => void operations.startInstall()}
              onCheckLauncher={() => void checks.runLauncherCheck()}
            />
          )}
          {dialogView === "support" && (
            <SupportView gameStatus={gameStatus} lastError={feedback.lastError} graphicsApi={graphicsApi} />
          )}
        </LauncherDialog>
        {banner && operations.launcherOffer !== null && (
          <LauncherUpdateBanner
            view={banner}
            version={operations.launcherOffer}
            onUpdate={() => void operations.updateLauncher()}
            onDismiss={checks.dismissLauncherOffer}
          />
        )}
      </div>
    </LocaleContext.Provider>
  );
}
