// Local storage may be missing, full or forbidden; every caller treats that as "nothing stored", and
// a value that cannot be written is only missing at the next start.

/** Every key of this launcher's page: `zelku-launcher:<id>:<name>`. */
export function storageKey(gameId: string, name: string): string {
  return `zelku-launcher:${gameId}:${name}`;
}

export function readStored(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Nothing to do: see above.
  }
}
