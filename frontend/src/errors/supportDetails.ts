// The support details: what a user can review, copy and send when asking for help.
import { launcherConfig, type LauncherConfig } from "../config/launcherConfig";
import type { GameStatus, GraphicsApi } from "../shell/types";
import type { ErrorRecord } from "./errorRecord";

export function buildSupportDetails(
  gameStatus: GameStatus | null,
  lastError: ErrorRecord | null,
  graphicsApi: GraphicsApi,
  config: LauncherConfig = launcherConfig,
): string {
  const details: Record<string, unknown> = {
    game: config.id,
    launcher: config.launcherVersion,
    channel: config.channel,
  };
  if (gameStatus !== null) {
    details.platform = gameStatus.platform;
    details.installed = gameStatus.installed;
    details.installPath = gameStatus.installPath;
  }
  details.graphicsApi = graphicsApi;
  details.lastError =
    lastError === null
      ? null
      : {
          code: lastError.code,
          operation: lastError.operation,
          occurredAt: lastError.occurredAt,
          details: lastError.details,
        };
  return JSON.stringify(details, null, 2);
}
