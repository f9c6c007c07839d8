import { Check, ChevronDown } from "lucide-react";
import { useEffect, useId, useRef, useState, type KeyboardEvent } from "react";

export interface SelectOption<V extends string> {
  value: V;
  label: string;
}

interface SettingsSelectProps<V extends string> {
  label: string;
  value: V;
  options: readonly SelectOption<V>[];
  disabled?: boolean;
  onChange: (value: V) => void;
}

/** A listbox that keeps Escape to itself, so closing it never closes the dialog around it. */
export function SettingsSelect<V extends string>({ label, value, options, disabled = false, onChange }: SettingsSelectProps<V>) {
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const triggerRef = useRef<HTMLButtonElement>(null);
  const optionRefs = useRef<(HTMLButtonElement | null)[]>([]);
  const menuId = useId();
  const current = options.find((option) => option.value === value) ?? options[0];

  useEffect(() => {
    if (!open) return;
    const selected = Math.max(
      0,
      options.findIndex((option) => option.value === value),
    );
    optionRefs.current[selected]?.focus();
    const closeOnOutsidePress = (event: PointerEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("pointerdown", closeOnOutsidePress, true);
    return () => document.removeEventListener("pointerdown", closeOnOutsidePress, true);
    // Focus moves to the current option only when the menu opens, not on every change of value.
  }, [open]);

  useEffect(() => {
    if (disabled) setOpen(false);
  }, [disabled]);

  const closeAndFocusTrigger = () => {
    setOpen(false);
    triggerRef.current?.focus();
  };

  const onTriggerKeyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      setOpen(true);
    } else if (event.key === "Escape" && open) {
      event.preventDefault();
      event.stopPropagation();
      setOpen(false);
    }
  };

  const onMenuKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const count = options.length;
    const focused = optionRefs.current.findIndex((element) => element === document.activeElement);
    let next: number | null = null;
    switch (event.key) {
      case "ArrowDown":
        next = (focused + 1 + count) % count;
        break;
      case "ArrowUp":
        next = focused < 0 ? count - 1 : (focused - 1 + count) % count;
        break;
      case "Home":
        next = 0;
        break;
      case "End":
        next = count - 1;
        break;
      case "Escape":
        event.preventDefault();
        event.stopPropagation();
        closeAndFocusTrigger();
        return;
      default:
        return;
    }
    event.preventDefault();
    optionRefs.current[next]?.focus();
  };

  const choose = (chosen: V) => {
    onChange(chosen);
    closeAndFocusTrigger();
  };

  return (
    <div
      className="settings-select"
      ref={rootRef}
      onBlur={(event) => {
        if (open && !rootRef.current?.contains(event.relatedTarget as Node | null)) setOpen(false);
      }}
    >
      <button
        ref={triggerRef}
        type="button"
        className="select-trigger"
        role="combobox"
        aria-label={label}
        aria-expanded={open}
        aria-haspopup="listbox"
        aria-controls={open ? menuId : undefined}
        disabled={disabled}
        onClick={() => setOpen((wasOpen) => !wasOpen)}
        onKeyDown={onTriggerKeyDown}
      >
        <span>{current?.label}</span>
        <ChevronDown size={15} aria-hidden="true" />
      </button>
      {open && (
        <div id={menuId} className="select-menu" role="listbox" aria-label={label} onKeyDown={onMenuKeyDown}>
          {options.map((option, index) => {
            const selected = option.value === value;
            return (
              <button
                key={option.value}
                ref={(element) => {
                  optionRefs.current[index] = element;
                }}
                type="button"
                className="select-option"
                role="option"
                tabIndex={-1}
                aria-selected={selected}
                onClick={() => choose(option.value)}
              >
                <span>{option.label}</span>
                {selected && <Check size={14} aria-hidden="true" />}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}
