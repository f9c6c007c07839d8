import { ArrowUpRight, Globe, MessageCircle, ShoppingBag, type LucideIcon } from "lucide-react";
import { gameLinkUrl, type GameLinkKey } from "../config/launcherConfig";
import { useLocale } from "../i18n/LocaleContext";

const LINKS: readonly { key: GameLinkKey; icon: LucideIcon }[] = [
  { key: "website", icon: Globe },
  { key: "shop", icon: ShoppingBag },
  { key: "discord", icon: MessageCircle },
];

interface CommunityLinksProps {
  onOpen: (key: GameLinkKey) => void;
}

export function CommunityLinks({ onOpen }: CommunityLinksProps) {
  const { t } = useLocale();
  return (
    <nav className="community-links" aria-label={t("gameLinks")}>
      {LINKS.map(({ key, icon: Icon }) => {
        const configured = gameLinkUrl(key) !== null;
        return (
          <button
            key={key}
            type="button"
            className="community-link"
            disabled={!configured}
            title={configured ? t("openInBrowser") : t("linkUnavailable")}
            onClick={() => onOpen(key)}
          >
            <Icon size={19} strokeWidth={1.6} aria-hidden="true" />
            <span className="link-text">{t(key)}</span>
            <ArrowUpRight className="link-arrow" size={16} aria-hidden="true" />
          </button>
        );
      })}
    </nav>
  );
}
