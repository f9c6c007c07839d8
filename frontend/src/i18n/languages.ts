// The sixteen languages of the page, in the order of the language menu.

export const LanguageList = [
  { code: "en", label: "English" },
  { code: "de", label: "Deutsch" },
  { code: "tr", label: "Türkçe" },
  { code: "fr", label: "Français" },
  { code: "it", label: "Italiano" },
  { code: "nl", label: "Nederlands" },
  { code: "hu", label: "Magyar" },
  { code: "es", label: "Español" },
  { code: "pt", label: "Português" },
  { code: "pl", label: "Polski" },
  { code: "ro", label: "Română" },
  { code: "bg", label: "Български" },
  { code: "cs", label: "Čeština" },
  { code: "pt-BR", label: "Português (Brasil)" },
  { code: "es-AR", label: "Español (Argentina)" },
  { code: "sq", label: "Shqip" },
] as const;

export type LanguageCode = (typeof LanguageList)[number]["code"];

const byLowerCase = new Map<string, LanguageCode>(LanguageList.map(({ code }) => [code.toLowerCase(), code]));

/** The canonical code of a supported language, matched without regard to letter case; else null. */
export function supportedLanguage(value: unknown): LanguageCode | null {
  if (typeof value !== "string") return null;
  return byLowerCase.get(value.toLowerCase()) ?? null;
}

function languageOfTag(tag: unknown): LanguageCode | null {
  if (typeof tag !== "string") return null;
  let locale: Intl.Locale;
  try {
    locale = new Intl.Locale(tag.replaceAll("_", "-"));
  } catch {
    return null;
  }
  if (locale.region !== undefined) {
    const regional = supportedLanguage(`${locale.language}-${locale.region}`);
    if (regional !== null) return regional;
  }
  return supportedLanguage(locale.language);
}

/** The first of the user's locale tags that names a supported language, or English. */
export function detectLanguage(tags: readonly unknown[]): LanguageCode {
  for (const tag of tags) {
    const code = languageOfTag(tag);
    if (code !== null) return code;
  }
  return "en";
}
