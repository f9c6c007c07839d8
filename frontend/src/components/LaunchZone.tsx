import { RefreshCw } from "lucide-react";
import { launcherConfig } from "../config/launcherConfig";
import { useLocale } from "../i18n/LocaleContext";
import { downloadPanel } from "../status/downloadPanel";
import { installedVersion, type LaunchState } from "../status/launchState";
import { mainButton, repairEnabled } from "../status/mainButton";
import { statusLineKey } from "../status/statusLine";
import { DownloadPanel } from "./DownloadPanel";
import { FittedText } from "./FittedText";
import { PlayButton } from "./PlayButton";

// The status line is set small already; a word too wide for it may take it one pixel smaller.
const STATUS_FLOOR_PX = 8;

interface LaunchZoneProps {
  state: LaunchState;
  onPlay: () => void;
  onRepair: () => void;
  onPause: () => void;
}

export function LaunchZone({ state, onPlay, onRepair, onPause }: LaunchZoneProps) {
  const { t } = useLocale();
  const panel = downloadPanel(state.currentOperation, state.lastProgress);
  return (
    <section className="launch-zone">
      <div className="build-versions">
        <span>
          {t("game")} {installedVersion(state.gameStatus) ?? t("notInstalled")}
        </span>
        <span className="version-dot" aria-hidden="true" />
        <span>
          {t("launcher")} {launcherConfig.launcherVersion}
        </span>
      </div>
      <div className="launch-status-row">
        <p className="status-line">
          <span className="status-dot" aria-hidden="true" />
          <FittedText className="status-text" floorPx={STATUS_FLOOR_PX}>
            {t(statusLineKey(state))}
          </FittedText>
        </p>
        <button
          type="button"
          className="repair-button"
          aria-label={t("repairGame")}
          disabled={!repairEnabled(state)}
          onClick={onRepair}
        >
          <RefreshCw size={11} aria-hidden="true" />
          {t("repair")}
        </button>
      </div>
      {panel && <DownloadPanel view={panel} onPause={onPause} />}
      <PlayButton view={mainButton(state)} onPress={onPlay} />
    </section>
  );
}
