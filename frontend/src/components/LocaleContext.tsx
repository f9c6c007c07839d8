import { createContext, useContext } from "react";
import type { LanguageCode, Translator } from "../i18n";

/** The current language with its translator and byte-size format, shared by every component. */
export interface Locale {
  language: LanguageCode;
  t: Translator;
  size: (bytes: number) => string;
}

export const LocaleContext = createContext<Locale | null>(null);

export function useLocale(): Locale {
  const locale = useContext(LocaleContext);
  if (locale === null) throw new Error("useLocale needs a LocaleContext provider.");
  return locale;
}
