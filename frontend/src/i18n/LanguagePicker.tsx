import { ChevronDown } from "lucide-react";
import type { KeyboardEvent } from "react";
import { useLocale } from "./LocaleContext";
import { moveInColumns, useMenu } from "../components/useMenu";
import { flagFor } from "./flags";
import { LanguageList, type LanguageCode } from "./languages";
import "./LanguagePicker.css";

export interface LanguagePickerProps {
  value: LanguageCode;
  onChange: (code: LanguageCode) => void;
}

const MENU_ID = "language-menu";

// Two columns: arrows up and down move by rows.
const moveInMenu = moveInColumns(2);

/** The next entry after `index`, cyclically, whose label starts with the typed character. */
export function typeAheadIndex(character: string, index: number, language: LanguageCode): number | null {
  const wanted = character.toLocaleLowerCase(language);
  const count = LanguageList.length;
  for (let step = 1; step <= count; step += 1) {
    const candidate = (index + step + count) % count;
    const entry = LanguageList[candidate];
    if (entry.label.toLocaleLowerCase(entry.code).startsWith(wanted)) return candidate;
  }
  return null;
}

function isPrintableCharacter(event: KeyboardEvent): boolean {
  if (event.ctrlKey || event.metaKey || event.altKey) return false;
  const characters = [...event.key];
  return characters.length === 1 && event.key.trim() !== "";
}

export function LanguagePicker({ value, onChange }: LanguagePickerProps) {
  const { t } = useLocale();
  const label = t("language");
  const menu = useMenu({
    count: LanguageList.length,
    currentIndex: LanguageList.findIndex((entry) => entry.code === value),
    move: moveInMenu,
  });

  const choose = (code: LanguageCode) => {
    onChange(code);
    menu.closeToTrigger();
  };

  const onMenuKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (menu.onMenuKeyDown(event) || !isPrintableCharacter(event)) return;
    const found = typeAheadIndex(event.key, menu.focusedIndex(), value);
    if (found !== null) {
      event.preventDefault();
      menu.focusItem(found);
    }
  };

  return (
    <div className="language-picker" {...menu.rootProps}>
      <button
        {...menu.triggerProps}
        type="button"
        className="language-trigger glass"
        aria-label={label}
        aria-haspopup="menu"
        aria-controls={MENU_ID}
      >
        <img className="language-flag" src={flagFor(value)} alt="" width={20} height={15} draggable={false} />
        <span className="language-code">{value.toUpperCase()}</span>
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {menu.open && (
        <div id={MENU_ID} className="language-menu glass" role="menu" aria-label={label} onKeyDown={onMenuKeyDown}>
          {LanguageList.map((entry, index) => (
            <button
              key={entry.code}
              ref={menu.itemRef(index)}
              type="button"
              role="menuitemradio"
              aria-checked={entry.code === value}
              className="language-option"
              lang={entry.code}
              tabIndex={-1}
              onClick={() => choose(entry.code)}
            >
              <img className="language-flag" src={flagFor(entry.code)} alt="" width={24} height={18} draggable={false} />
              <span>{entry.label}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
