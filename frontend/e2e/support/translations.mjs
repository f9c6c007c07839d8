// The page's own translation tables, loaded from its sources through Vite, so that the browser
// tests measure every language's real texts without copying them.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { runnerImport } from "vite";

const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../src/i18n/translations.ts");

export async function loadTranslations() {
  const { module } = await runnerImport(source, { configFile: false, logLevel: "silent" });
  return module.translations;
}
