import { useMemo, useState } from "react";
import { loadPreferences } from "../app/preferences";
import { launcherConfig } from "../config/launcherConfig";
import { loadLastError } from "../errors/lastError";
import { LocaleContext, makeLocale } from "../i18n/LocaleContext";
import { controlWindow, isInsideShell, type WindowAction } from "../shell";
import { effectiveGraphicsApi } from "../status/launchState";
import { Backdrop } from "./Backdrop";
import { LauncherDialog, type DialogView } from "./LauncherDialog";
import { SupportView } from "./SupportView";
import { TitleBar } from "./TitleBar";

interface PageFailureProps {
  systemLanguages: readonly string[];
}

const windowAction = (action: WindowAction) => {
  controlWindow(action).catch(() => undefined);
};

/** What stands in for the page after it failed to draw: its own title bar, a message and the support view. */
export function PageFailure({ systemLanguages }: PageFailureProps) {
  const gameId = launcherConfig.id;
  const preferences = useMemo(() => loadPreferences(gameId, systemLanguages), [gameId, systemLanguages]);
  const locale = useMemo(() => makeLocale(preferences.language), [preferences.language]);
  const [dialogView, setDialogView] = useState<DialogView>("none");
  const openSupport = () => setDialogView("support");
  const { t } = locale;
  return (
    <LocaleContext.Provider value={locale}>
      <div className="page-failure-shell">
        <Backdrop />
        <TitleBar insideShell={isInsideShell} onOpenHelp={openSupport} onWindowAction={windowAction} />
        <main className="page-failure">
          <p role="alert">{t("errorGeneric")}</p>
          <button type="button" className="secondary-button" onClick={openSupport}>
            {t("help")}
          </button>
        </main>
        <LauncherDialog view={dialogView} onClose={() => setDialogView("none")}>
          {dialogView === "support" && (
            <SupportView
              gameStatus={null}
              lastError={loadLastError(gameId)}
              graphicsApi={effectiveGraphicsApi(isInsideShell, null, preferences.graphicsApi)}
            />
          )}
        </LauncherDialog>
      </div>
    </LocaleContext.Provider>
  );
}
