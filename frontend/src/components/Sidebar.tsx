import { logoUrl } from "../assets/logo";
import { launcherConfig, type GameLinkKey } from "../config/launcherConfig";
import { useLocale } from "../i18n/LocaleContext";
import { dragRegion } from "../shell";
import type { LaunchState } from "../status/launchState";
import { CommunityLinks } from "./CommunityLinks";
import { LaunchZone } from "./LaunchZone";

interface SidebarProps {
  launch: LaunchState;
  onOpenLink: (key: GameLinkKey) => void;
  onPlay: () => void;
  onRepair: () => void;
  onPause: () => void;
}

export function Sidebar({ launch, onOpenLink, onPlay, onRepair, onPause }: SidebarProps) {
  const { t } = useLocale();
  return (
    <aside className="launcher-sidebar glass" aria-label={t("installation")}>
      <div className="sidebar-brand" {...dragRegion}>
        <img className="game-logo" src={logoUrl} alt={launcherConfig.name} draggable={false} {...dragRegion} />
      </div>
      <CommunityLinks onOpen={onOpenLink} />
      <LaunchZone state={launch} onPlay={onPlay} onRepair={onRepair} onPause={onPause} />
    </aside>
  );
}
