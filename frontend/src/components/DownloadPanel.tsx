import { Pause } from "lucide-react";
import { useLocale } from "../i18n/LocaleContext";
import type { DownloadPanelView } from "../status/downloadPanel";

interface DownloadPanelProps {
  view: DownloadPanelView;
  onPause: () => void;
}

export function DownloadPanel({ view, onPause }: DownloadPanelProps) {
  const { t, size } = useLocale();
  return (
    <div className="download-panel" aria-live="polite">
      <div className="download-caption">
        <span className="caption-text">{t(view.captionKey)}</span>
        {view.installing && (
          <button type="button" className="pause-button" onClick={onPause}>
            <Pause size={11} aria-hidden="true" />
            {t("pause")}
          </button>
        )}
      </div>
      <div
        className="progress-track"
        role="progressbar"
        aria-label={t("installationProgress")}
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={view.percent}
      >
        <div className="progress-value" style={{ width: `${view.percent}%` }} />
      </div>
      {view.installing && (
        <div className="download-figures">
          <span>{t("downloadedBytes", { size: size(view.downloaded) })}</span>
        </div>
      )}
      <div className="download-figures">
        <span>
          {view.percent}% · {size(view.completed)} / {size(view.total)}
        </span>
        {view.installing && <span>{t("reused", { size: size(view.reused) })}</span>}
      </div>
    </div>
  );
}
