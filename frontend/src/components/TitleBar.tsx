import { CircleHelp, Settings2 } from "lucide-react";
import { LanguagePicker } from "../i18n/LanguagePicker";
import type { LanguageCode } from "../i18n";
import { useLocale } from "../i18n/LocaleContext";
import { dragRegion, type WindowAction } from "../shell";
import { WindowControls } from "./WindowControls";

interface TitleBarProps {
  insideShell: boolean;
  /** Without it (after a failure of the page) there is no settings button. */
  onOpenSettings?: () => void;
  onOpenHelp: () => void;
  /** Without it there is no language picker. */
  onLanguageChange?: (language: LanguageCode) => void;
  onWindowAction: (action: WindowAction) => void;
}

export function TitleBar({ insideShell, onOpenSettings, onOpenHelp, onLanguageChange, onWindowAction }: TitleBarProps) {
  const { t, language } = useLocale();
  return (
    <header className="titlebar">
      <div className="drag-area" {...dragRegion} />
      <div className="titlebar-actions">
        {onOpenSettings && (
          <button type="button" className="titlebar-button glass" onClick={onOpenSettings}>
            <Settings2 size={15} aria-hidden="true" />
            <span>{t("settings")}</span>
          </button>
        )}
        {onLanguageChange && <LanguagePicker value={language} onChange={onLanguageChange} />}
        <button
          type="button"
          className="titlebar-button icon-only glass"
          aria-label={t("help")}
          title={t("help")}
          onClick={onOpenHelp}
        >
          <CircleHelp size={15} aria-hidden="true" />
        </button>
        {insideShell && <WindowControls onAction={onWindowAction} />}
      </div>
    </header>
  );
}
