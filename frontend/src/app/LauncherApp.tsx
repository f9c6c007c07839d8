import { useEffect, useMemo, useRef, useState } from "react";
import { Backdrop } from "../components/Backdrop";
import { FeedbackBar } from "../components/FeedbackBar";
import { LauncherDialog, type DialogView } from "../components/LauncherDialog";
import { LauncherUpdateBanner } from "../components/LauncherUpdateBanner";
import { LocaleContext, makeLocale } from "../components/LocaleContext";
import { NewsArticleView } from "../components/NewsArticleView";
import { NewsScene } from "../components/NewsScene";
import { SettingsView } from "../components/SettingsView";
import { Sidebar } from "../components/Sidebar";
import { SupportView } from "../components/SupportView";
import { TitleBar } from "../components/TitleBar";
import { hasLauncherUpdate, launcherConfig } from "../config/launcherConfig";
import type { LanguageCode } from "../i18n";
import type { NewsArticle } from "../news";
import {
  INSTALL_PROGRESS_EVENT,
  LAUNCHER_UPDATE_PROGRESS_EVENT,
  isInsideShell,
  readInstallProgress,
  readLauncherUpdateProgress,
  type GraphicsApi,
  type InstallProgress,
  type LauncherUpdateProgress,
} from "../shell";
import { feedbackBar } from "../status/feedbackBar";
import { launcherBanner } from "../status/launcherBanner";
import { effectiveGraphicsApi, hasGraphicsChoice, isConnected, type LaunchState } from "../status/launchState";
import { loadPreferences, savePreferences, type Preferences } from "./preferences";
import { installInputBlocking } from "./inputBlocking";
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
  const preferencesRef = useRef(preferences);
  preferencesRef.current = preferences;
  const [dialogView, setDialogView] = useState<DialogView>("none");
  const [selectedArticle, setSelectedArticle] = useState<NewsArticle | null>(null);

  const launcher = useLauncher(() => preferencesRef.current.graphicsApi);
  const { state } = launcher;

  // Start-up order: launcher-update events and checks, title, install events, status, input
  // blocking, preferences, language, news.
  useEventSubscription<LauncherUpdateProgress>(
    isInsideShell && hasLauncherUpdate(),
    LAUNCHER_UPDATE_PROGRESS_EVENT,
    readLauncherUpdateProgress,
    launcher.setLauncherProgress,
    (failure) => launcher.recordError(failure, "checkingLauncher"),
  );
  useLauncherPolling(launcher);
  useEffect(() => {
    document.title = launcherConfig.name;
  }, []);
  useEventSubscription<InstallProgress>(
    isInsideShell,
    INSTALL_PROGRESS_EVENT,
    readInstallProgress,
    launcher.setLastProgress,
    (failure) => launcher.recordError(failure, "progress"),
  );
  useStatusPolling(launcher);
  useReleasePolling(launcher, state.gameStatus?.configured === true);
  useEffect(() => installInputBlocking(), []);
  useEffect(() => savePreferences(gameId, preferences), [gameId, preferences]);
  useEffect(() => {
    document.documentElement.lang = preferences.language;
  }, [preferences.language]);
  const newsItems = useNewsRefresh();

  const locale = useMemo(() => makeLocale(preferences.language), [preferences.language]);
  const { t } = locale;

  const updatePreferences = (change: Partial<Preferences>) => setPreferences((previous) => ({ ...previous, ...change }));
  const closeDialog = () => setDialogView("none");

  const launch: LaunchState = {
    insideShell: isInsideShell,
    gameStatus: state.gameStatus,
    release: state.release,
    downloadPaused: state.downloadPaused,
    currentOperation: state.currentOperation,
    lastProgress: state.lastProgress,
  };
  const connected = isConnected(isInsideShell, state.gameStatus);
  const graphicsChoice = hasGraphicsChoice(isInsideShell, state.gameStatus);
  const graphicsApi: GraphicsApi = effectiveGraphicsApi(isInsideShell, state.gameStatus, preferences.graphicsApi);
  const feedback = feedbackBar(state.bannerError, state.notice);
  const banner = launcherBanner(
    state.launcherOffer,
    state.currentOperation,
    state.launcherProgress,
    state.gameStatus?.running === true,
  );
  const shellRef = useRef<HTMLDivElement>(null);
  useBottomBarsRoom(shellRef, feedback !== null, banner !== null);

  return (
    <LocaleContext.Provider value={locale}>
      <div ref={shellRef} className={preferences.reducedEffects ? "app-shell reduced-effects" : "app-shell"}>
        <Backdrop />
        <TitleBar
          insideShell={isInsideShell}
          onOpenSettings={() => setDialogView("settings")}
          onOpenHelp={() => setDialogView("support")}
          onLanguageChange={(language: LanguageCode) => updatePreferences({ language })}
          onWindowAction={launcher.windowAction}
        />
        <Sidebar
          launch={launch}
          onOpenLink={launcher.openLink}
          onPlay={() => void launcher.handlePlay()}
          onRepair={() => void launcher.startInstall()}
          onPause={launcher.pause}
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
        {feedback && (
          <FeedbackBar
            view={feedback}
            onHelp={() => {
              launcher.setBannerError(null);
              setDialogView("support");
            }}
            onDismiss={launcher.dismissFeedback}
          />
        )}
        <LauncherDialog view={dialogView} onClose={closeDialog}>
          {dialogView === "news" && selectedArticle && <NewsArticleView article={selectedArticle} />}
          {dialogView === "settings" && (
            <SettingsView
              insideShell={isInsideShell}
              gameStatus={state.gameStatus}
              connected={connected}
              graphicsChoice={graphicsChoice}
              graphicsApi={graphicsApi}
              reducedEffects={preferences.reducedEffects}
              operationRunning={state.currentOperation !== null}
              releaseChecking={state.releaseChecking}
              onGraphicsApi={(api) => updatePreferences({ graphicsApi: api })}
              onToggleReducedEffects={() => updatePreferences({ reducedEffects: !preferences.reducedEffects })}
              onClose={closeDialog}
              onChangeFolder={() => void launcher.changeFolder(t("chooseFolder"))}
              onCheckUpdates={() => void launcher.runReleaseCheck()}
              onRepair={() => void launcher.startInstall()}
              onCheckLauncher={() => void launcher.runLauncherCheck()}
            />
          )}
          {dialogView === "support" && (
            <SupportView
              gameStatus={state.gameStatus}
              lastError={state.lastError}
              graphicsApi={graphicsApi}
            />
          )}
        </LauncherDialog>
        {banner && state.launcherOffer !== null && (
          <LauncherUpdateBanner
            view={banner}
            version={state.launcherOffer}
            onUpdate={() => void launcher.updateLauncher()}
            onDismiss={launcher.dismissLauncherOffer}
          />
        )}
      </div>
    </LocaleContext.Provider>
  );
}
