import { Folder, RefreshCw } from "lucide-react";
import { launcherConfig, hasLauncherUpdate } from "../config/launcherConfig";
import { useLocale } from "../i18n/LocaleContext";
import type { GameStatus, GraphicsApi } from "../shell";
import { SettingSwitch } from "./SettingSwitch";
import { SettingsSelect, type SelectOption } from "./SettingsSelect";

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
  const { insideShell, gameStatus, connected, graphicsChoice, operationRunning } = props;
  const running = gameStatus?.running === true;
  const installed = gameStatus?.installed != null;
  const launcherUpdates = hasLauncherUpdate();

  const graphicsOptions: SelectOption<GraphicsApi>[] = [{ value: "automatic", label: t("automatic") }];
  if (graphicsChoice) {
    graphicsOptions.push(
      { value: "vulkan", label: "Vulkan" },
      { value: "dx11", label: "DirectX 11" },
      { value: "dx12", label: "DirectX 12" },
    );
  }

  const closeThen = (action: () => void) => () => {
    props.onClose();
    action();
  };

  let folderText = t("previewFolder");
  if (insideShell) folderText = gameStatus === null ? t("loading") : gameStatus.installPath;

  return (
    <>
      <h2 id="dialog-heading" className="dialog-heading">
        {t("settings")}
      </h2>

      <div className="setting-row with-select">
        <div>
          <h3>{t("graphicsApi")}</h3>
          <p>{graphicsChoice ? t("graphicsApiInfo") : t("graphicsApiWindowsOnly")}</p>
        </div>
        <SettingsSelect
          label={t("graphicsApi")}
          value={props.graphicsApi}
          options={graphicsOptions}
          disabled={!graphicsChoice}
          onChange={props.onGraphicsApi}
        />
      </div>

      <div className="setting-row">
        <div>
          <h3>{t("reducedEffects")}</h3>
          <p>{t("reducedEffectsInfo")}</p>
        </div>
        <SettingSwitch label={t("reducedEffects")} checked={props.reducedEffects} onToggle={props.onToggleReducedEffects} />
      </div>

      <div className="setting-block">
        <div className="setting-block-header">
          <h3>
            <Folder size={15} aria-hidden="true" />
            {t("installationFolder")}
          </h3>
          <button
            type="button"
            className="secondary-button"
            disabled={!insideShell || gameStatus === null || operationRunning || running}
            onClick={closeThen(props.onChangeFolder)}
          >
            {t("changeFolder")}
          </button>
        </div>
        <p className="folder-path">{folderText}</p>
      </div>

      <div className="setting-row">
        <div>
          <h3>{t("gameUpdates")}</h3>
          <p>{t("gameUpdatesInfo")}</p>
        </div>
        <button
          type="button"
          className="secondary-button"
          aria-label={t("checkUpdates")}
          disabled={!connected || operationRunning || props.releaseChecking}
          onClick={closeThen(props.onCheckUpdates)}
        >
          <RefreshCw size={13} aria-hidden="true" className={props.releaseChecking ? "spin" : undefined} />
          {t("check")}
        </button>
      </div>

      <div className="setting-row">
        <div>
          <h3>{t("repairFilesHeading")}</h3>
          <p>{t("repairFilesInfo")}</p>
        </div>
        <button
          type="button"
          className="secondary-button"
          disabled={!connected || !installed || operationRunning || running}
          onClick={closeThen(props.onRepair)}
        >
          <RefreshCw size={13} aria-hidden="true" />
          {t("repairFiles")}
        </button>
      </div>

      <div className="setting-row">
        <div>
          <h3>
            {t("launcher")} {launcherConfig.launcherVersion}
          </h3>
          <p>{launcherUpdates ? t("signedLauncherUpdates") : t("launcherUpdatesNotConnected")}</p>
        </div>
        <button
          type="button"
          className="secondary-button"
          disabled={!insideShell || !launcherUpdates || operationRunning}
          onClick={closeThen(props.onCheckLauncher)}
        >
          {t("check")}
        </button>
      </div>
    </>
  );
}
