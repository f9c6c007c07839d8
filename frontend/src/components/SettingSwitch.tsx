interface SettingSwitchProps {
  label: string;
  checked: boolean;
  onToggle: () => void;
}

export function SettingSwitch({ label, checked, onToggle }: SettingSwitchProps) {
  return (
    <button type="button" className="switch" role="switch" aria-label={label} aria-checked={checked} onClick={onToggle}>
      <span className="switch-knob" aria-hidden="true" />
    </button>
  );
}
