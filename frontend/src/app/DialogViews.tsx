import { NewsArticleView } from "../components/NewsArticleView";
import { SettingsView } from "../components/SettingsView";
import { SupportView } from "../components/SupportView";
import { useLocale } from "../i18n/LocaleContext";
import { isInsideShell } from "../shell";
import { effectiveGraphicsApi, hasGraphicsChoice, isConnected } from "../status/launchState";
import type { Preferences } from "./preferences";
import type { Dialog } from "./useDialog";
import type { Launcher } from "./useLauncher";

interface DialogViewsProps {
  dialog: Dialog;
  launcher: Launcher;
  preferences: Preferences;
  onPreferences: (change: Partial<Preferences>) => void;
}

/** The view the dialog shows: the news article, the settings or the support view. */
export function DialogViews({ dialog, launcher, preferences, onPreferences }: DialogViewsProps) {
  const { t } = useLocale();
  const { gameStatus, currentOperation, game, checks, feedback } = launcher;
  const graphicsApi = effectiveGraphicsApi(isInsideShell, gameStatus, preferences.graphicsApi);

  if (dialog.view === "news") return dialog.article && <NewsArticleView article={dialog.article} />;
  if (dialog.view === "support") return <SupportView gameStatus={gameStatus} lastError={feedback.lastError} graphicsApi={graphicsApi} />;
  if (dialog.view !== "settings") return null;
  return (
    <SettingsView
      insideShell={isInsideShell}
      gameStatus={gameStatus}
      connected={isConnected(isInsideShell, gameStatus)}
      graphicsChoice={hasGraphicsChoice(isInsideShell, gameStatus)}
      graphicsApi={graphicsApi}
      reducedEffects={preferences.reducedEffects}
      operationRunning={currentOperation !== null}
      releaseChecking={checks.releaseChecking}
      onGraphicsApi={(api) => onPreferences({ graphicsApi: api })}
      onToggleReducedEffects={() => onPreferences({ reducedEffects: !preferences.reducedEffects })}
      onClose={dialog.close}
      onChangeFolder={() => void game.changeFolder(t("chooseFolder"))}
      onCheckUpdates={() => void checks.runReleaseCheck()}
      onRepair={() => void game.startInstall()}
      onCheckLauncher={() => void checks.runLauncherCheck()}
    />
  );
}
