import { Maximize2, Minus, X } from "lucide-react";
import { useLocale } from "../i18n/LocaleContext";
import type { WindowAction } from "../shell";

interface WindowControlsProps {
  onAction: (action: WindowAction) => void;
}

export function WindowControls({ onAction }: WindowControlsProps) {
  const { t } = useLocale();
  return (
    <div className="window-controls">
      <button type="button" aria-label={t("minimize")} title={t("minimize")} onClick={() => onAction("minimize")}>
        <Minus size={16} aria-hidden="true" />
      </button>
      <button
        type="button"
        aria-label={t("maximize")}
        title={t("maximize")}
        onClick={() => onAction("toggleMaximize")}
      >
        <Maximize2 size={14} aria-hidden="true" />
      </button>
      <button
        type="button"
        className="window-close"
        aria-label={t("closeLauncher")}
        title={t("closeLauncher")}
        onClick={() => onAction("close")}
      >
        <X size={17} aria-hidden="true" />
      </button>
    </div>
  );
}
