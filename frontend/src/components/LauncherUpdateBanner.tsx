import { Check, X } from "lucide-react";
import { useLocale } from "../i18n/LocaleContext";
import type { LauncherBannerView } from "../status/launcherBanner";

interface LauncherUpdateBannerProps {
  view: LauncherBannerView;
  version: string;
  onUpdate: () => void;
  onDismiss: () => void;
}

export function LauncherUpdateBanner({ view, version, onUpdate, onDismiss }: LauncherUpdateBannerProps) {
  const { t, size } = useLocale();
  // Before the first progress event the amount is a plain zero rather than a formatted size.
  const amount = view.downloaded === null ? "0 MB" : size(view.downloaded);
  return (
    <div className="launcher-update glass" role="status">
      <Check size={16} aria-hidden="true" />
      <span className="launcher-update-text">{t(view.textKey, { version, amount })}</span>
      <button type="button" className="launcher-update-action" disabled={view.updateDisabled} onClick={onUpdate}>
        {t("updateRestart")}
      </button>
      <button
        type="button"
        className="icon-button"
        aria-label={t("dismissLauncherUpdate")}
        title={t("dismissLauncherUpdate")}
        disabled={view.dismissDisabled}
        onClick={onDismiss}
      >
        <X size={15} aria-hidden="true" />
      </button>
    </div>
  );
}
