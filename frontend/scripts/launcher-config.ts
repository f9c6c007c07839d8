// The page carries the same launcher configuration that the native build compiles in. It is read
// from app/launcher.config.json when the page is built, so the two can never drift apart, and the
// members the page relies on are checked here so a broken document fails the build, not the page.
import { readFileSync } from "node:fs";
import type { Plugin } from "vite";

export const launcherConfigModuleId = "virtual:launcher-config";
const resolvedId = "\0" + launcherConfigModuleId;

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

function isObject(value: Json | undefined): value is { [key: string]: Json } {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function requireText(doc: { [key: string]: Json }, member: string): void {
  const value = doc[member];
  if (typeof value !== "string" || value.trim() === "") {
    throw new Error(`launcher.config.json: "${member}" must be a non-empty text`);
  }
}

function requireOptionalTexts(block: Json | undefined, blockName: string, members: string[]): void {
  if (block === undefined || block === null) return;
  if (!isObject(block)) throw new Error(`launcher.config.json: "${blockName}" must be an object or null`);
  for (const member of members) {
    const value = block[member];
    if (value !== undefined && value !== null && typeof value !== "string") {
      throw new Error(`launcher.config.json: "${blockName}.${member}" must be a text or null`);
    }
  }
}

/** Parses the configuration text and checks every member the page reads. */
export function readPageConfig(text: string): { [key: string]: Json } {
  const doc = JSON.parse(text) as Json;
  if (!isObject(doc)) throw new Error("launcher.config.json: the document must be an object");
  for (const member of ["id", "name", "launcherVersion", "channel"]) requireText(doc, member);
  requireOptionalTexts(doc.links, "links", ["website", "shop", "discord"]);
  requireOptionalTexts(doc.news, "news", ["feedUrl"]);
  if (doc.launcherUpdate !== undefined && doc.launcherUpdate !== null && !isObject(doc.launcherUpdate)) {
    throw new Error('launcher.config.json: "launcherUpdate" must be an object or null');
  }
  return doc;
}

/** Refuses a configuration whose launcherVersion is not the application's version. */
export function checkLauncherVersion(doc: { [key: string]: Json }, appVersion: string | undefined): void {
  if (appVersion !== undefined && doc.launcherVersion !== appVersion) {
    throw new Error(`launcher.config.json: "launcherVersion" is "${String(doc.launcherVersion)}", the application's version is "${appVersion}"`);
  }
}

export function launcherConfigModule(configPath: string, appVersion?: string): Plugin {
  return {
    name: "zelku-launcher-config",
    resolveId(id) {
      return id === launcherConfigModuleId ? resolvedId : null;
    },
    load(id) {
      if (id !== resolvedId) return null;
      this.addWatchFile(configPath);
      const doc = readPageConfig(readFileSync(configPath, "utf8"));
      checkLauncherVersion(doc, appVersion);
      return `export default ${JSON.stringify(doc)};\n`;
    },
  };
}
