import { ArrowDownToLine, ArrowRight, LoaderCircle, Play } from "lucide-react";
import { useLocale } from "../i18n/LocaleContext";
import type { MainButtonView } from "../status/mainButton";
import { FittedText } from "./FittedText";

const ICONS = { spinner: LoaderCircle, play: Play, download: ArrowDownToLine } as const;

// The label's smallest type. The longest word of any language, a Bulgarian one in the fallback
// font, needs about 16 px in the narrowest window's button; the floor leaves room below that.
const LABEL_FLOOR_PX = 14;

interface PlayButtonProps {
  view: MainButtonView;
  onPress: () => void;
}

export function PlayButton({ view, onPress }: PlayButtonProps) {
  const { t } = useLocale();
  const Icon = ICONS[view.icon];
  const label = t(view.labelKey);
  return (
    <button type="button" className="play-button" aria-label={label} disabled={view.disabled} onClick={onPress}>
      <Icon size={24} aria-hidden="true" className={view.icon === "spinner" ? "spin" : undefined} />
      <FittedText className="play-label" floorPx={LABEL_FLOOR_PX}>
        {label}
      </FittedText>
      <ArrowRight size={24} aria-hidden="true" />
    </button>
  );
}
