import { ChevronDown } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type FocusEvent, type KeyboardEvent } from "react";
import { flagFor } from "./flags";
import { LanguageList, type LanguageCode } from "./languages";
import { makeTranslator } from "./translations";
import "./LanguagePicker.css";

export interface LanguagePickerProps {
  value: LanguageCode;
  onChange: (code: LanguageCode) => void;
}

const MENU_ID = "language-menu";
const COLUMNS = 2;

/** Index of the entry that a menu key moves to, or null when the key is not a movement key. */
export function movedIndex(key: string, index: number, count: number): number | null {
  switch (key) {
    case "ArrowDown":
      return (index + COLUMNS + count) % count;
    case "ArrowUp":
      return (index - COLUMNS + count) % count;
    case "ArrowRight":
      return (index + 1 + count) % count;
    case "ArrowLeft":
      return (index - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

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
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const itemRefs = useRef<(HTMLButtonElement | null)[]>([]);
  const label = useMemo(() => makeTranslator(value)("language"), [value]);

  useEffect(() => {
    if (!open) return;
    const current = LanguageList.findIndex((entry) => entry.code === value);
    itemRefs.current[current]?.focus();
    const closeOnOutsidePress = (event: PointerEvent) => {
      if (event.target instanceof Node && rootRef.current?.contains(event.target)) return;
      setOpen(false);
    };
    document.addEventListener("pointerdown", closeOnOutsidePress);
    return () => document.removeEventListener("pointerdown", closeOnOutsidePress);
    // Focus the current entry only when the menu opens, not when the language changes under it.
  }, [open]);

  const closeToTrigger = () => {
    setOpen(false);
    triggerRef.current?.focus();
  };

  const choose = (code: LanguageCode) => {
    onChange(code);
    closeToTrigger();
  };

  const onTriggerKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      setOpen(true);
    }
  };

  const onMenuKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const focusedIndex = itemRefs.current.findIndex((item) => item !== null && item === document.activeElement);
    if (event.key === "Escape") {
      event.preventDefault();
      event.stopPropagation();
      closeToTrigger();
      return;
    }
    const moved = movedIndex(event.key, focusedIndex, LanguageList.length);
    if (moved !== null) {
      event.preventDefault();
      itemRefs.current[moved]?.focus();
      return;
    }
    if (isPrintableCharacter(event)) {
      const found = typeAheadIndex(event.key, focusedIndex, value);
      if (found !== null) {
        event.preventDefault();
        itemRefs.current[found]?.focus();
      }
    }
  };

  const onBlur = (event: FocusEvent<HTMLDivElement>) => {
    const next = event.relatedTarget;
    if (next instanceof Node && !rootRef.current?.contains(next)) setOpen(false);
  };

  return (
    <div className="language-picker" ref={rootRef} onBlur={onBlur}>
      <button
        ref={triggerRef}
        type="button"
        className="language-trigger glass"
        aria-label={label}
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={MENU_ID}
        onClick={() => setOpen((wasOpen) => !wasOpen)}
        onKeyDown={onTriggerKeyDown}
      >
        <img className="language-flag" src={flagFor(value)} alt="" width={20} height={15} draggable={false} />
        <span className="language-code">{value.toUpperCase()}</span>
        <ChevronDown size={14} aria-hidden="true" />
      </button>
      {open && (
        <div id={MENU_ID} className="language-menu glass" role="menu" aria-label={label} onKeyDown={onMenuKeyDown}>
          {LanguageList.map((entry, index) => (
            <button
              key={entry.code}
              ref={(element) => {
                itemRefs.current[index] = element;
              }}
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
