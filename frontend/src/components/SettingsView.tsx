import { RefreshCw } from "lucide-react";
import { hasLauncherUpdate, launcherConfig } from "../config/launcherConfig";
import { useLocale } from "../i18n/LocaleContext";
import type { GameStatus, GraphicsApi } from "../shell";
import { GraphicsApiRow } from "./GraphicsApiRow";
import { InstallationFolderBlock } from "./InstallationFolderBlock";
import { SettingRow } from "./SettingRow";
import { SettingSwitch } from "./SettingSwitch";

export interface SettingsViewProps {
  insideShell: boolean;
  gameStatus: GameStatus | null;
  connected: boolean;
  graphicsChoice: boolean;
  graphicsApi: GraphicsApi;
  reducedEffects: boolean;
  operationRunning: boolean;
  releaseChecking: boolean;
  onGraphicsApi: (api: GraphicsApi) => void;
  onToggleReducedEffects: () => void;
  /** Every action below closes the dialog before it starts. */
  onClose: () => void;
  onChangeFolder: () => void;
  onCheckUpdates: () => void;
  onRepair: () => void;
  onCheckLauncher: () => void;
}

export function SettingsView(props: SettingsViewProps) {
  const { t } = useLocale();
  const { insideShell, gameStatus, connected, operationRunning, releaseChecking } = props;
  const running = gameStatus?.running === true;
  const installed = gameStatus?.installed != null;
  const launcherUpdates = hasLauncherUpdate();

  const closeThen = (action: () => void) => () => {
    props.onClose();
    action();
  };

  return (
    <>
      <h2 id="dialog-heading" className="dialog-heading">
        {t("settings")}
      </h2>

      <GraphicsApiRow graphicsChoice={props.graphicsChoice} graphicsApi={props.graphicsApi} onChange={props.onGraphicsApi} />

      <SettingRow heading={t("reducedEffects")} description={t("reducedEffectsInfo")}>
        <SettingSwitch label={t("reducedEffects")} checked={props.reducedEffects} onToggle={props.onToggleReducedEffects} />
      </SettingRow>

      <InstallationFolderBlock
        insideShell={insideShell}
        gameStatus={gameStatus}
        canChange={insideShell && gameStatus !== null && !operationRunning && !running}
        onChange={closeThen(props.onChangeFolder)}
      />

      <SettingRow heading={t("gameUpdates")} description={t("gameUpdatesInfo")}>
        <button
          type="button"
          className="secondary-button"
          aria-label={t("checkUpdates")}
          disabled={!connected || operationRunning || releaseChecking}
          onClick={closeThen(props.onCheckUpdates)}
        >
          <RefreshCw size={13} aria-hidden="true" className={releaseChecking ? "spin" : undefined} />
          {t("check")}
        </button>
      </SettingRow>

      <SettingRow heading={t("repairFilesHeading")} description={t("repairFilesInfo")}>
        <button
          type="button"
          className="secondary-button"
          disabled={!connected || !installed || operationRunning || running}
          onClick={closeThen(props.onRepair)}
        >
          <RefreshCw size={13} aria-hidden="true" />
          {t("repairFiles")}
        </button>
      </SettingRow>

      <SettingRow
        heading={`${t("launcher")} ${launcherConfig.launcherVersion}`}
        description={launcherUpdates ? t("signedLauncherUpdates") : t("launcherUpdatesNotConnected")}
      >
        <button
          type="button"
          className="secondary-button"
          disabled={!insideShell || !launcherUpdates || operationRunning}
          onClick={closeThen(props.onCheckLauncher)}
        >
          {t("check")}
        </button>
      </SettingRow>
    </>
  );
}
