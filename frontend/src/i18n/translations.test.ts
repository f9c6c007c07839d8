import { describe, expect, it } from "vitest";
import bg from "./bg";
import cs from "./cs";
import de from "./de";
import en, { type TranslationKey } from "./en";
import es from "./es";
import esAR from "./es-AR";
import fr from "./fr";
import hu from "./hu";
import itTable from "./it";
import nl from "./nl";
import pl from "./pl";
import pt from "./pt";
import ptBR from "./pt-BR";
import ro from "./ro";
import sq from "./sq";
import tr from "./tr";
import { translations } from "./translations";

type Table = Record<TranslationKey, string>;

const englishKeys = Object.keys(en) as TranslationKey[];

const fullTables: Record<string, Table> = { de, tr, fr, it: itTable, nl, hu, es, pt, pl, ro, bg, cs, sq };

// The regional overlays and the tables they change.
const overlays = {
  "pt-BR": { base: pt, table: ptBR },
  "es-AR": { base: es, table: esAR },
} as const;

// Every language as the page sees it, overlays merged onto their base tables.
const merged: Record<string, Table> = {
  ...fullTables,
  "pt-BR": { ...pt, ...ptBR },
  "es-AR": { ...es, ...esAR },
};
const translated = Object.entries(merged);
const everyLanguage: [string, Table][] = [["en", en], ...translated];

// Texts that may rightly be the same as the English one; everything else must be translated.
const mayKeepEnglish: Record<string, readonly TranslationKey[]> = {
  de: ["shop", "website", "launcher"],
  nl: ["website", "launcher"],
  it: ["launcher"],
  pl: ["launcher"],
  fr: ["pause"],
};
const sameInEveryLanguage: readonly TranslationKey[] = ["discord"];

function placeholders(text: string): string[] {
  return (text.match(/\{[A-Za-z0-9_]+\}/g) ?? []).sort();
}

describe("full tables", () => {
  it.each(Object.entries(fullTables))("%s declares every key in the English order", (_, table) => {
    expect(Object.keys(table)).toEqual(englishKeys);
  });
});

describe("overlays", () => {
  it.each(Object.entries(overlays))("%s replaces some keys of its base, in the English order, each with new wording", (_, overlay) => {
    const keys = Object.keys(overlay.table) as TranslationKey[];
    expect(keys.length).toBeGreaterThan(0);
    expect(keys).toEqual(englishKeys.filter((key) => key in overlay.table));
    expect(keys.filter((key) => overlay.table[key] === overlay.base[key])).toEqual([]);
  });

  it.each(Object.entries(overlays))("%s answers its own text where it has one and its base's text elsewhere", (code, overlay) => {
    const page = translations[code as keyof typeof overlays];
    for (const key of englishKeys) expect(page[key], key).toBe(overlay.table[key] ?? overlay.base[key]);
  });
});

describe.each(everyLanguage)("%s texts", (_, table) => {
  it("answers every key with a non-blank text carrying the English placeholders", () => {
    for (const key of englishKeys) {
      const text = table[key];
      expect(typeof text, key).toBe("string");
      expect(text.trim(), key).toBe(text);
      expect(text, key).not.toBe("");
      expect(text, key).not.toMatch(/ {2}/);
      expect(text, key).not.toContain("...");
      expect(placeholders(text), key).toEqual(placeholders(en[key]));
    }
  });
});

describe.each(translated)("%s translation", (code, table) => {
  it("translates every text except the words it may keep in English", () => {
    const allowed = [...sameInEveryLanguage, ...(mayKeepEnglish[code.slice(0, 2)] ?? [])];
    const same = englishKeys.filter((key) => table[key] === en[key]);
    expect(same.filter((key) => !allowed.includes(key))).toEqual([]);
  });

  it("uses the ellipsis, the middle dot and the typographic apostrophe", () => {
    for (const key of englishKeys) {
      const text = table[key];
      expect(text, key).not.toContain("'");
      expect(text.endsWith("…"), key).toBe(en[key].endsWith("…"));
      expect(text.includes(" · "), key).toBe(en[key].includes(" · "));
    }
  });
});

describe("words kept in English", () => {
  const keepingLauncher = ["de", "nl", "it", "pl"];
  it.each(keepingLauncher)("%s says launcher wherever English does", (code) => {
    const table = merged[code];
    const missing = englishKeys.filter(
      (key) => /launcher/i.test(en[key]) && !/launcher/i.test(table[key]),
    );
    expect(missing).toEqual([]);
  });

  it.each(translated.filter(([code]) => !keepingLauncher.includes(code)))(
    "%s translates the word launcher",
    (_, table) => {
      const english = englishKeys.filter((key) => /launcher/i.test(table[key]));
      expect(english).toEqual([]);
    },
  );
});

describe("French spacing", () => {
  it("puts a no-break space before colons and a narrow one before ? and !", () => {
    for (const key of englishKeys) {
      const text = fr[key];
      expect(text, key).not.toMatch(/[^\u00a0]:/);
      expect(text, key).not.toMatch(/[^\u202f][?!]/);
    }
  });
});
