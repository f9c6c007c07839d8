import { useEffect, useState } from "react";
import { loadPreferences, savePreferences, type Preferences } from "./preferences";

/**
 * The user's preferences, loaded at start and saved after every change (and once at start); the
 * document's language attribute follows the chosen language.
 */
export function usePreferences(gameId: string, systemLanguages: readonly string[]) {
  const [preferences, setPreferences] = useState<Preferences>(() => loadPreferences(gameId, systemLanguages));
  useEffect(() => savePreferences(gameId, preferences), [gameId, preferences]);
  useEffect(() => {
    document.documentElement.lang = preferences.language;
  }, [preferences.language]);

  const updatePreferences = (change: Partial<Preferences>) => setPreferences((previous) => ({ ...previous, ...change }));
  return [preferences, updatePreferences] as const;
}
