import { X } from "lucide-react";
import { messageKeyFor } from "../errors/errorRecord";
import { useLocale } from "../i18n/LocaleContext";
import type { FeedbackView } from "../status/feedbackBar";

interface FeedbackBarProps {
  view: FeedbackView;
  onHelp: () => void;
  onDismiss: () => void;
}

export function FeedbackBar({ view, onHelp, onDismiss }: FeedbackBarProps) {
  const { t } = useLocale();
  const isError = view.kind === "error";
  const text = isError ? t(messageKeyFor(view.record.code)) : t(view.notice.key, view.notice.values);
  return (
    <div className={isError ? "feedback error" : "feedback"} role={isError ? "alert" : "status"}>
      <p className="feedback-text">{text}</p>
      {isError && (
        <button type="button" className="feedback-help" onClick={onHelp}>
          {t("help")}
        </button>
      )}
      <button type="button" className="icon-button" aria-label={t("dismiss")} title={t("dismiss")} onClick={onDismiss}>
        <X size={15} aria-hidden="true" />
      </button>
    </div>
  );
}
