import type { ReactNode } from "react";

interface SettingRowProps {
  heading: ReactNode;
  description: string;
  /** The row keeps a fixed column for a select at its right. */
  withSelect?: boolean;
  /** The row's control, at its right. */
  children: ReactNode;
}

/** One row of the settings: a heading and a description at the left, a control at the right. */
export function SettingRow({ heading, description, withSelect = false, children }: SettingRowProps) {
  return (
    <div className={withSelect ? "setting-row with-select" : "setting-row"}>
      <div>
        <h3>{heading}</h3>
        <p>{description}</p>
      </div>
      {children}
    </div>
  );
}
