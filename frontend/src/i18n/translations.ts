// The text tables of all languages. pt-BR and es-AR are overlays on pt and es: they are merged
// here once, so every language answers every key and look-ups never fall back to another language.
import bg from "./bg";
import cs from "./cs";
import de from "./de";
import en, { type TranslationKey } from "./en";
import es from "./es";
import esAR from "./es-AR";
import fr from "./fr";
import hu from "./hu";
import it from "./it";
import nl from "./nl";
import pl from "./pl";
import pt from "./pt";
import ptBR from "./pt-BR";
import ro from "./ro";
import sq from "./sq";
import tr from "./tr";
import type { LanguageCode } from "./languages";

export type TextTable = Readonly<Record<TranslationKey, string>>;
export type TranslationTable = Readonly<Record<LanguageCode, TextTable>>;
export type TranslationValues = Readonly<Record<string, string | number>>;
export type Translator = (key: TranslationKey, values?: TranslationValues) => string;

type Overlay = Readonly<Partial<Record<TranslationKey, string>>>;

function overlay(base: TextTable, changes: Overlay): TextTable {
  return Object.freeze({ ...base, ...changes });
}

export const translations: TranslationTable = Object.freeze({
  en,
  de,
  tr,
  fr,
  it,
  nl,
  hu,
  es,
  pt,
  pl,
  ro,
  bg,
  cs,
  "pt-BR": overlay(pt, ptBR),
  "es-AR": overlay(es, esAR),
  sq,
});

const PLACEHOLDER = /\{([A-Za-z0-9_]+)\}/g;

/** Fills "{name}" placeholders in one left-to-right pass; unknown names stay visible. */
export function fillPlaceholders(text: string, values: TranslationValues = {}): string {
  return text.replace(PLACEHOLDER, (placeholder, name: string) =>
    Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : placeholder,
  );
}

export function makeTranslator(code: LanguageCode): Translator {
  const table = translations[code];
  return (key, values) => fillPlaceholders(table[key], values);
}
