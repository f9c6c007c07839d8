// The page's copy of the launcher configuration: the same document the native core compiles in,
// taken from app/launcher.config.json when the page is built.
import document from "virtual:launcher-config";

export type GameLinkKey = "website" | "shop" | "discord";

export interface LauncherConfig {
  id: string;
  name: string;
  launcherVersion: string;
  channel: string;
  links?: Partial<Record<GameLinkKey, string | null>> | null;
  news?: { feedUrl?: string | null; [member: string]: unknown } | null;
  launcherUpdate?: { endpoint?: string; publicKey?: string } | null;
  [member: string]: unknown;
}

export const launcherConfig: LauncherConfig = document;

/** The configured URL of a game link, or null when that link has none. */
export function gameLinkUrl(key: GameLinkKey, config: LauncherConfig = launcherConfig): string | null {
  const url = config.links?.[key];
  return typeof url === "string" && url !== "" ? url : null;
}

export function newsFeedUrl(config: LauncherConfig = launcherConfig): string | null {
  const url = config.news?.feedUrl;
  return typeof url === "string" && url !== "" ? url : null;
}

export function hasLauncherUpdate(config: LauncherConfig = launcherConfig): boolean {
  return config.launcherUpdate !== undefined && config.launcherUpdate !== null;
}
