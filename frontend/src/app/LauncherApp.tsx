import { useMemo, useRef } from "react";
import { Backdrop } from "../components/Backdrop";
import { FeedbackBar } from "../components/FeedbackBar";
import { LauncherDialog } from "../components/LauncherDialog";
import { LauncherUpdateBanner } from "../components/LauncherUpdateBanner";
import { NewsScene } from "../components/NewsScene";
import { Sidebar } from "../components/Sidebar";
import { TitleBar } from "../components/TitleBar";
import { launcherConfig } from "../config/launcherConfig";
import { LocaleContext, makeLocale } from "../i18n/LocaleContext";
import { controlWindow, isInsideShell, openGameLink, pauseDownload } from "../shell";
import { feedbackBar } from "../status/feedbackBar";
import { launcherBanner } from "../status/launcherBanner";
import type { LaunchState } from "../status/launchState";
import { DialogViews } from "./DialogViews";
import { useBottomBarsRoom } from "./useBottomBarsRoom";
import { useDialog } from "./useDialog";
import { useLauncher } from "./useLauncher";
import { useNewsRefresh } from "./useNewsRefresh";
import { usePreferences } from "./usePreferences";
import { useStartup } from "./useStartup";

interface LauncherAppProps {
  systemLanguages: readonly string[];
}

/** The page's root: its state, what it starts at start, and the screen's regions. */
export function LauncherApp({ systemLanguages }: LauncherAppProps) {
  const launcher = useLauncher();
  const { feedback, game, launcherUpdate, gameStatus, currentOperation } = launcher;
  const dialog = useDialog();
  useStartup(launcher);
  const [preferences, updatePreferences] = usePreferences(launcherConfig.id, systemLanguages);
  const newsItems = useNewsRefresh();
  const locale = useMemo(() => makeLocale(preferences.language), [preferences.language]);

  const launch: LaunchState = {
    insideShell: isInsideShell,
    gameStatus,
    release: game.release,
    downloadPaused: launcher.downloadPaused,
    currentOperation,
    lastProgress: game.lastProgress,
  };
  const feedbackView = feedbackBar(feedback.bannerError, feedback.notice);
  const banner = launcherBanner(launcherUpdate.offer, currentOperation, launcherUpdate.progress, gameStatus?.running === true);
  const shellRef = useRef<HTMLDivElement>(null);
  useBottomBarsRoom(shellRef, feedbackView !== null, banner !== null);

  return (
    <LocaleContext.Provider value={locale}>
      <div ref={shellRef} className={preferences.reducedEffects ? "app-shell reduced-effects" : "app-shell"}>
        <Backdrop />
        <TitleBar
          insideShell={isInsideShell}
          onOpenSettings={() => dialog.show("settings")}
          onOpenHelp={() => dialog.show("support")}
          onLanguageChange={(language) => updatePreferences({ language })}
          onWindowAction={(action) => feedback.fileFailure(controlWindow(action), "window")}
        />
        <Sidebar
          launch={launch}
          onOpenLink={(key) => feedback.fileFailure(openGameLink(key), "openingLink")}
          onPlay={() => void game.handlePlay(preferences.graphicsApi)}
          onRepair={() => void game.startInstall()}
          onPause={() => feedback.fileFailure(pauseDownload(), "pausing")}
        />
        <NewsScene
          articles={newsItems}
          dialogOpen={dialog.view !== "none"}
          reducedEffects={preferences.reducedEffects}
          onOpenArticle={dialog.showArticle}
        />
        {feedbackView && (
          <FeedbackBar
            view={feedbackView}
            onHelp={() => {
              feedback.clearError();
              dialog.show("support");
            }}
            onDismiss={feedback.clearMessages}
          />
        )}
        <LauncherDialog view={dialog.view} onClose={dialog.close}>
          <DialogViews dialog={dialog} launcher={launcher} preferences={preferences} onPreferences={updatePreferences} />
        </LauncherDialog>
        {banner && launcherUpdate.offer !== null && (
          <LauncherUpdateBanner
            view={banner}
            version={launcherUpdate.offer}
            onUpdate={() => void launcherUpdate.install()}
            onDismiss={launcherUpdate.dismiss}
          />
        )}
      </div>
    </LocaleContext.Provider>
  );
}
