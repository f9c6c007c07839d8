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

type Table = Record<TranslationKey, string>;

const englishKeys = Object.keys(en) as TranslationKey[];

const fullTables: Record<string, Table> = { de, tr, fr, it: itTable, nl, hu, es, pt, pl, ro, bg, cs, sq };

const overlays = {
  "pt-BR": {
    base: "pt",
    table: ptBR,
    keys: [
      "downloadedBytes", "changingFolder", "copyingFiles", "errorFolder", "errorDrive", "errorDestination",
      "errorConnection", "errorTimeout", "errorServer", "errorDiskSpace", "errorPermission", "errorFileLocked",
      "errorVerification", "errorGameRunning", "errorBusy", "errorConfiguration", "errorInstallation",
      "errorInstall", "errorLaunch", "errorCheck", "errorLauncherUpdate", "errorBrowser", "errorGeneric",
      "gameLinks", "linkUnavailable", "settings", "closeLauncher", "installing", "verifying", "checkingLauncher",
      "updatingLauncher", "resume", "runningStatus", "paused", "connecting", "checkingRelease", "preparingFiles",
      "loading", "reducedEffectsInfo", "previewFolder", "repairFilesHeading", "repairFiles", "downloadingLauncher",
      "installingLauncher", "launcherUpdatesNotConnected", "helpIntro", "connectionProblem", "connectionInfo",
      "supportDetails", "launcherReady", "dismissLauncherUpdate", "pausedNotice", "gameCurrent", "filesVerified",
      "gameLaunched", "launcherAvailable", "launcherCurrent", "copyManually", "launcher", "graphicsApi",
      "automatic", "graphicsApiInfo", "graphicsApiWindowsOnly",
    ],
  },
  "es-AR": {
    base: "es",
    table: esAR,
    keys: [
      "errorFolder", "errorDrive", "errorDestination", "errorConnection", "errorTimeout", "errorServer",
      "errorDiskSpace", "errorPermission", "errorFileLocked", "errorVerification", "errorGameRunning", "errorBusy",
      "errorInstallation", "errorInstall", "errorLaunch", "errorCheck", "errorLauncherUpdate", "errorBrowser",
      "errorGeneric", "settings", "helpIntro", "connectionInfo", "filesVerified", "gameLaunched", "copyManually",
    ],
  },
} as const;

// Every language as the page sees it, overlays merged onto their base tables.
const merged: Record<string, Table> = {
  ...fullTables,
  "pt-BR": { ...pt, ...ptBR },
  "es-AR": { ...es, ...esAR },
};
const translated = Object.entries(merged);

// Texts that are rightly the same as the English one; everything else must be translated.
const keptEnglish: Record<string, Partial<Record<TranslationKey, string>>> = {
  de: { shop: "Shop", website: "Website", launcher: "Launcher" },
  nl: { website: "Website", launcher: "Launcher" },
  it: { launcher: "Launcher" },
  pl: { launcher: "Launcher" },
  fr: { pause: "Pause" },
};
const sameInEveryLanguage: Partial<Record<TranslationKey, string>> = { discord: "Discord" };

function placeholders(text: string): string[] {
  return (text.match(/\{[A-Za-z0-9_]+\}/g) ?? []).sort();
}

describe("English table", () => {
  it("holds the 115 keys with the typographic characters of the page's wording", () => {
    expect(englishKeys).toHaveLength(115);
    expect(englishKeys[0]).toBe("downloadedBytes");
    expect(englishKeys[114]).toBe("graphicsApiWindowsOnly");
    const curly = englishKeys.filter((key) => en[key].includes("’"));
    expect(curly).toEqual(["helpIntro", "filesVerified"]);
    expect(en.errorFolder).toBe("Couldn't change the game folder. Check the location and try again.");
    expect(en.downloadingLauncher).toBe("Downloading launcher update · {amount}");
    expect(englishKeys.filter((key) => en[key].includes("…"))).toHaveLength(6);
  });
});

describe("full tables", () => {
  it.each(Object.entries(fullTables))("%s declares every key in the English order", (_, table) => {
    expect(Object.keys(table)).toEqual(englishKeys);
  });
});

describe("overlays", () => {
  it.each(Object.entries(overlays))("%s replaces exactly its own keys, each with new wording", (_, overlay) => {
    const expected = englishKeys.filter((key) => (overlay.keys as readonly string[]).includes(key));
    expect(expected).toHaveLength(overlay.keys.length);
    expect(Object.keys(overlay.table)).toEqual(expected);
    const base = fullTables[overlay.base];
    const unchanged = expected.filter((key) => overlay.table[key] === base[key]);
    expect(unchanged).toEqual([]);
  });

  it("keeps the telling rows", () => {
    expect(es.errorFolder).toBe("No se pudo cambiar la carpeta. Comprueba la ubicación e inténtalo de nuevo.");
    expect(merged["es-AR"].errorFolder).toBe("No se pudo cambiar la carpeta. Revisá la ubicación e intentá de nuevo.");
    expect(pt.downloadedBytes).toBe("Transferido: {size}");
    expect(merged["pt-BR"].downloadedBytes).toBe("Baixado: {size}");
    expect(merged["pt-BR"].language).toBe(pt.language);
  });
});

describe.each(translated)("%s", (code, table) => {
  it("answers every key with a non-blank text carrying the English placeholders", () => {
    for (const key of englishKeys) {
      const text = table[key];
      expect(typeof text, key).toBe("string");
      expect(text.trim(), key).toBe(text);
      expect(text, key).not.toBe("");
      expect(text, key).not.toMatch(/ {2}/);
      expect(placeholders(text), key).toEqual(placeholders(en[key]));
    }
  });

  it("translates every text except the words kept in English", () => {
    const allowed = { ...sameInEveryLanguage, ...keptEnglish[code.slice(0, 2)] };
    const same = englishKeys.filter((key) => table[key] === en[key]);
    expect(same.sort()).toEqual(Object.keys(allowed).sort());
    for (const [key, text] of Object.entries(allowed)) expect(table[key as TranslationKey]).toBe(text);
  });

  it("uses the ellipsis, the middle dot and the typographic apostrophe", () => {
    for (const key of englishKeys) {
      const text = table[key];
      expect(text, key).not.toContain("...");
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
