export { LanguageList, detectLanguage, supportedLanguage, type LanguageCode } from "./languages";
export {
  fillPlaceholders,
  makeTranslator,
  translations,
  type TextTable,
  type TranslationTable,
  type TranslationValues,
  type Translator,
} from "./translations";
export { flagFor } from "./flags";
export type { TranslationKey } from "./en";
