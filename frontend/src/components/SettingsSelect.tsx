import { Check, ChevronDown } from "lucide-react";
import { useId } from "react";
import { moveInColumns, useMenu } from "./useMenu";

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

const moveInList = moveInColumns(1);

/** A listbox that keeps Escape to itself, so closing it never closes the dialog around it. */
export function SettingsSelect<V extends string>({ label, value, options, disabled = false, onChange }: SettingsSelectProps<V>) {
  const menuId = useId();
  const current = options.find((option) => option.value === value) ?? options[0];
  const menu = useMenu({
    count: options.length,
    currentIndex: options.findIndex((option) => option.value === value),
    move: moveInList,
    disabled,
  });

  const choose = (chosen: V) => {
    onChange(chosen);
    menu.closeToTrigger();
  };

  return (
    <div className="settings-select" {...menu.rootProps}>
      <button
        {...menu.triggerProps}
        type="button"
        className="select-trigger"
        role="combobox"
        aria-label={label}
        aria-haspopup="listbox"
        aria-controls={menu.open ? menuId : undefined}
        disabled={disabled}
      >
        <span>{current?.label}</span>
        <ChevronDown size={15} aria-hidden="true" />
      </button>
      {menu.open && (
        <div id={menuId} className="select-menu" role="listbox" aria-label={label} onKeyDown={menu.onMenuKeyDown}>
          {options.map((option, index) => {
            const selected = option.value === value;
            return (
              <button
                key={option.value}
                ref={menu.itemRef(index)}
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
