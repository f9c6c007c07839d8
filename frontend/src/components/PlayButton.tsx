import { ArrowDownToLine, ArrowRight, LoaderCircle, Play } from "lucide-react";
import type { MainButtonView } from "../status/mainButton";
import { useLocale } from "./LocaleContext";

const ICONS = { spinner: LoaderCircle, play: Play, download: ArrowDownToLine } as const;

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
      <span className="play-label">{label}</span>
      <ArrowRight size={24} aria-hidden="true" />
    </button>
  );
}
