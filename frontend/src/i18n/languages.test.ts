import { describe, expect, it } from "vitest";
import { LanguageList, detectLanguage, flagFor, makeTranslator, supportedLanguage, translations } from ".";
import en from "./en";
import es from "./es";
import esAR from "./es-AR";
import pt from "./pt";
import ptBR from "./pt-BR";

describe("supportedLanguage", () => {
  it.each([
    ["pt-br", "pt-BR"],
    ["ES-ar", "es-AR"],
    ["EN", "en"],
    ["sq", "sq"],
  ])("canonicalises %s to %s", (value, code) => {
    expect(supportedLanguage(value)).toBe(code);
  });

  it.each([["pt_BR"], ["english"], [""], [null], [7]])("refuses %j", (value) => {
    expect(supportedLanguage(value)).toBeNull();
  });
});

describe("detectLanguage", () => {
  it.each([
    [[], "en"],
    [["ja-JP", "zh-Hant-TW"], "en"],
    [["pt_BR"], "pt-BR"],
    [["PT-br"], "pt-BR"],
    [["pt-PT"], "pt"],
    [["es-419"], "es"],
    [["es-AR"], "es-AR"],
    [["en-US"], "en"],
    [["ja-JP", "fr-CA", "de"], "fr"],
    [["not a tag!", "C", "", "nl_NL.UTF-8", "sq"], "sq"],
    [["cs-CZ"], "cs"],
  ])("%j gives %s", (tags, code) => {
    expect(detectLanguage(tags)).toBe(code);
  });
});

describe("makeTranslator", () => {
  const english = makeTranslator("en");

  it("fills placeholders that have a value and leaves the others visible", () => {
    expect(english("launcherReady", { version: "0.2.0" })).toBe("Launcher 0.2.0 is ready.");
    expect(english("launcherReady")).toBe("Launcher {version} is ready.");
    expect(english("showNews", { number: 2, title: "Tides" })).toBe("Show news 2: Tides");
  });

  it("does not search replaced values for placeholders again", () => {
    expect(english("readNews", { title: "{title} and {size}", size: "1 MB" })).toBe("Read news: {title} and {size}");
  });

  it("ignores inherited members of the values record", () => {
    expect(english("readNews", Object.create({ title: "inherited" }))).toBe("Read news: {title}");
  });

  it("merges the regional overlays over their base language", () => {
    expect(makeTranslator("pt-BR")("language")).toBe(pt.language);
    expect(makeTranslator("pt-BR")("downloadedBytes", { size: "1.0 MB" })).toBe(ptBR.downloadedBytes!.replace("{size}", "1.0 MB"));
    expect(makeTranslator("es-AR")("errorFolder")).toBe(esAR.errorFolder);
    expect(makeTranslator("es-AR")("language")).toBe(es.language);
  });

  it("answers every key in every language", () => {
    const keys = Object.keys(en);
    for (const { code } of LanguageList) {
      expect(Object.keys(translations[code]).sort(), code).toEqual([...keys].sort());
      for (const key of keys) expect(translations[code][key as keyof typeof en], `${code}.${key}`).not.toBe("");
    }
  });
});

describe("flagFor", () => {
  it("gives each language its own flag, inlined except Portugal's and Brazil's files", () => {
    for (const { code } of LanguageList) {
      const url = flagFor(code);
      if (code === "pt" || code === "pt-BR") expect(url, code).not.toMatch(/^data:/);
      else expect(url, code).toMatch(/^data:image\/svg\+xml/);
    }
    expect(new Set(LanguageList.map(({ code }) => flagFor(code))).size).toBe(LanguageList.length);
  });

  it("draws Spain's civil flag without the coat of arms", () => {
    const spain = decodeURIComponent(flagFor("es"));
    expect(spain).toContain("#aa151b");
    expect(spain).toContain("#f1bf00");
    expect(spain.match(/<path/g)).toHaveLength(2);
  });
});
