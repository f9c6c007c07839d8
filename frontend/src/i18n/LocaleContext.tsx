import { createContext, useContext } from "react";
import { formatSize } from "../format/size";
import type { LanguageCode } from "./languages";
import { makeTranslator, type Translator } from "./translations";

/** The current language with its translator and byte-size format, shared by every component. */
export interface Locale {
  language: LanguageCode;
  t: Translator;
  size: (bytes: number) => string;
}

export function makeLocale(language: LanguageCode): Locale {
  return { language, t: makeTranslator(language), size: (bytes: number) => formatSize(bytes, language) };
}

export const LocaleContext = createContext<Locale | null>(null);

export function useLocale(): Locale {
  const locale = useContext(LocaleContext);
  if (locale === null) throw new Error("useLocale needs a LocaleContext provider.");
  return locale;
}
