import { X } from "lucide-react";
import { useEffect, useRef, type ReactNode } from "react";
import { useLocale } from "../i18n/LocaleContext";

export type DialogView = "none" | "news" | "settings" | "support";

interface LauncherDialogProps {
  view: DialogView;
  onClose: () => void;
  children: ReactNode;
}

/** The one modal dialog; the page state decides whether it is open and what it shows. */
export function LauncherDialog({ view, onClose, children }: LauncherDialogProps) {
  const { t } = useLocale();
  const dialogRef = useRef<HTMLDialogElement>(null);
  // A press counts as a backdrop press only when it both starts and ends on the dialog itself,
  // so selecting text inside and releasing outside keeps the dialog open.
  const pressStartedOnBackdrop = useRef(false);

  useEffect(() => {
    const dialog = dialogRef.current;
    if (dialog === null) return;
    if (view !== "none" && !dialog.open) dialog.showModal();
    if (view === "none" && dialog.open) dialog.close();
  }, [view]);

  return (
    <dialog
      ref={dialogRef}
      className={view === "news" ? "launcher-dialog news-dialog" : "launcher-dialog"}
      aria-labelledby="dialog-heading"
      onCancel={(event) => {
        event.preventDefault();
        onClose();
      }}
      onClose={() => {
        if (view !== "none") onClose();
      }}
      onPointerDown={(event) => {
        pressStartedOnBackdrop.current = event.target === event.currentTarget;
      }}
      onClick={(event) => {
        if (pressStartedOnBackdrop.current && event.target === event.currentTarget) onClose();
        pressStartedOnBackdrop.current = false;
      }}
    >
      {view !== "none" && (
        <div className="dialog-body">
          <button
            type="button"
            className="dialog-close"
            aria-label={t("closeDialog")}
            title={t("closeDialog")}
            onClick={onClose}
          >
            <X size={17} aria-hidden="true" />
          </button>
          {children}
        </div>
      )}
    </dialog>
  );
}
