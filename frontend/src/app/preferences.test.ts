import { beforeEach, describe, expect, it, vi } from "vitest";
import { loadPreferences, preferencesKey, savePreferences } from "./preferences";

const GAME = "myrrowzelku";
const KEY = preferencesKey(GAME);

describe("loadPreferences", () => {
  beforeEach(() => window.localStorage.clear());

  it.each<[string, string | null, readonly string[], object]>([
    ["nothing stored takes the detected language", null, ["pt_BR"], { reducedEffects: false, language: "pt-BR", graphicsApi: "automatic" }],
    [
      "stored values in their canonical form",
      '{"reducedEffects":true,"language":"de","graphicsApi":"dx12"}',
      ["fr"],
      { reducedEffects: true, language: "de", graphicsApi: "dx12" },
    ],
    [
      "a text for true, a language in other letter case, an unknown graphics API",
      '{"reducedEffects":"true","language":"ES-ar","graphicsApi":"metal"}',
      ["en"],
      { reducedEffects: false, language: "es-AR", graphicsApi: "automatic" },
    ],
    ["an unsupported language gives way to detection", '{"language":"ja"}', ["ja-JP", "fr-CA"], { language: "fr" }],
    ["unparsable text gives all defaults", "{reducedEffects:", ["it"], { reducedEffects: false, language: "it", graphicsApi: "automatic" }],
    ["a JSON value that is no object gives defaults", "[true]", [], { reducedEffects: false, language: "en", graphicsApi: "automatic" }],
    ["null gives defaults", "null", [], { reducedEffects: false, language: "en", graphicsApi: "automatic" }],
    ["inherited member names are not values", '{"graphicsApi":"toString"}', [], { graphicsApi: "automatic" }],
  ])("%s", (_name, stored, languages, expected) => {
    if (stored !== null) window.localStorage.setItem(KEY, stored);
    expect(loadPreferences(GAME, languages)).toMatchObject(expected);
  });

  it("falls back to all defaults when storage cannot be read", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new DOMException("denied", "SecurityError");
    });
    expect(loadPreferences(GAME, ["hu"])).toEqual({ reducedEffects: false, language: "hu", graphicsApi: "automatic" });
  });
});

describe("savePreferences", () => {
  beforeEach(() => window.localStorage.clear());

  it("writes the three members in order and reads back the same", () => {
    savePreferences(GAME, { reducedEffects: true, language: "pt-BR", graphicsApi: "vulkan" });
    expect(window.localStorage.getItem(KEY)).toBe('{"reducedEffects":true,"language":"pt-BR","graphicsApi":"vulkan"}');
    expect(loadPreferences(GAME, [])).toEqual({ reducedEffects: true, language: "pt-BR", graphicsApi: "vulkan" });
  });

  it("ignores a storage that refuses writes", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(() => savePreferences(GAME, { reducedEffects: false, language: "en", graphicsApi: "automatic" })).not.toThrow();
  });
});
