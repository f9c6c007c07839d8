import { Folder } from "lucide-react";
import { useLocale } from "../i18n/LocaleContext";
import type { GameStatus } from "../shell";

interface InstallationFolderBlockProps {
  insideShell: boolean;
  gameStatus: GameStatus | null;
  /** Whether the Change folder button is enabled. */
  canChange: boolean;
  onChange: () => void;
}

/** The installation folder: its path (or why none is shown) and the button that moves it. */
export function InstallationFolderBlock({ insideShell, gameStatus, canChange, onChange }: InstallationFolderBlockProps) {
  const { t } = useLocale();
  let folderText = t("previewFolder");
  if (insideShell) folderText = gameStatus === null ? t("loading") : gameStatus.installPath;
  return (
    <div className="setting-block">
      <div className="setting-block-header">
        <h3>
          <Folder size={15} aria-hidden="true" />
          {t("installationFolder")}
        </h3>
        <button type="button" className="secondary-button" disabled={!canChange} onClick={onChange}>
          {t("changeFolder")}
        </button>
      </div>
      <p className="folder-path">{folderText}</p>
    </div>
  );
}
