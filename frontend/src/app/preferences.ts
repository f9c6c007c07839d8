import { detectLanguage, supportedLanguage, type LanguageCode } from "../i18n";
import type { GraphicsApi } from "../shell";
import { readStored, storageKey, writeStored } from "../storage/safeStorage";

export interface Preferences {
  reducedEffects: boolean;
  language: LanguageCode;
  graphicsApi: GraphicsApi;
}

const GRAPHICS_APIS: readonly GraphicsApi[] = ["automatic", "vulkan", "dx11", "dx12"];

export function preferencesKey(gameId: string): string {
  return storageKey(gameId, "preferences:v1");
}

function isGraphicsApi(value: unknown): value is GraphicsApi {
  return typeof value === "string" && (GRAPHICS_APIS as readonly string[]).includes(value);
}

function memberOf(record: unknown, name: string): unknown {
  if (typeof record !== "object" || record === null || Array.isArray(record)) return undefined;
  return Object.prototype.hasOwnProperty.call(record, name) ? (record as Record<string, unknown>)[name] : undefined;
}

/** Each member falls back on its own; only an unreadable store or unparsable text resets all three. */
export function loadPreferences(gameId: string, systemLanguages: readonly string[]): Preferences {
  const detected = detectLanguage(systemLanguages);
  let parsed: unknown;
  try {
    parsed = JSON.parse(readStoredOrEmpty(gameId));
  } catch {
    return { reducedEffects: false, language: detected, graphicsApi: "automatic" };
  }
  const graphicsApi = memberOf(parsed, "graphicsApi");
  return {
    reducedEffects: memberOf(parsed, "reducedEffects") === true,
    language: supportedLanguage(memberOf(parsed, "language")) ?? detected,
    graphicsApi: isGraphicsApi(graphicsApi) ? graphicsApi : "automatic",
  };
}

function readStoredOrEmpty(gameId: string): string {
  const text = readStored(preferencesKey(gameId));
  if (text === null) return "{}";
  return text;
}

export function savePreferences(gameId: string, preferences: Preferences): void {
  const record = {
    reducedEffects: preferences.reducedEffects,
    language: preferences.language,
    graphicsApi: preferences.graphicsApi,
  };
  writeStored(preferencesKey(gameId), JSON.stringify(record));
}
