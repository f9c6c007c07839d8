import type { ErrorRecord } from "../errors/errorRecord";
import type { TranslationKey } from "../i18n/en";

/** A transient message of the feedback bar: a text key and its placeholder values. */
export interface Notice {
  key: TranslationKey;
  values?: Record<string, string>;
}

export type FeedbackView =
  | { kind: "error"; record: ErrorRecord }
  | { kind: "notice"; notice: Notice };

/** An error outranks a notice; nothing to show gives no bar at all. */
export function feedbackBar(bannerError: ErrorRecord | null, notice: Notice | null): FeedbackView | null {
  if (bannerError !== null) return { kind: "error", record: bannerError };
  if (notice !== null) return { kind: "notice", notice };
  return null;
}
