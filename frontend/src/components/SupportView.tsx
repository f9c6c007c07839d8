import { Copy, Signal } from "lucide-react";
import { useState } from "react";
import { messageKeyFor, type ErrorRecord } from "../errors/errorRecord";
import { buildSupportDetails } from "../errors/supportDetails";
import { useLocale } from "../i18n/LocaleContext";
import type { GameStatus, GraphicsApi } from "../shell";

interface SupportViewProps {
  gameStatus: GameStatus | null;
  lastError: ErrorRecord | null;
  graphicsApi: GraphicsApi;
}

async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return false;
  }
}

export function SupportView({ gameStatus, lastError, graphicsApi }: SupportViewProps) {
  const { t, language } = useLocale();
  const [copyResult, setCopyResult] = useState<"detailsCopied" | "copyManually" | null>(null);
  const details = buildSupportDetails(gameStatus, lastError, graphicsApi);
  const copy = async () => setCopyResult((await copyText(details)) ? "detailsCopied" : "copyManually");
  return (
    <>
      <h2 id="dialog-heading" className="dialog-heading">
        {t("help")}
      </h2>
      <p className="support-intro">{t("helpIntro")}</p>
      <div className="support-block">
        <Signal size={18} aria-hidden="true" />
        <div>
          <h3>{t("connectionProblem")}</h3>
          <p>{t("connectionInfo")}</p>
        </div>
      </div>
      {lastError && (
        <div className="support-block last-error">
          <h3>{t("lastError")}</h3>
          <p>{t(messageKeyFor(lastError.code))}</p>
          <time dateTime={lastError.occurredAt}>
            {new Date(lastError.occurredAt).toLocaleString(language, { dateStyle: "medium", timeStyle: "medium" })}
          </time>
        </div>
      )}
      <label className="support-details-label" htmlFor="diagnostics">
        {t("supportDetails")}
      </label>
      <textarea id="diagnostics" className="support-details" readOnly value={details} spellCheck={false} />
      <div className="support-actions">
        {/* The page behind the modal dialog is out of sight and out of reach of screen readers,
            so the outcome of copying is told here, beside the button. */}
        <p className="copy-result" role="status" aria-live="polite">
          {copyResult !== null && t(copyResult)}
        </p>
        <button type="button" className="secondary-button" onClick={() => void copy()}>
          <Copy size={13} aria-hidden="true" />
          {t("copyDetails")}
        </button>
      </div>
    </>
  );
}
