// Replies and event payloads of the native core, as the page reads them.

export interface GameStatus {
  installed: string | null;
  installPath: string;
  configured: boolean;
  platform: string;
  running: boolean;
}

export interface ReleaseCheck {
  version: string;
  sequence: number;
  notes: string | null;
  totalBytes: number;
  downloadBytes: number;
  updateAvailable: boolean;
}

export type InstallPhase = "checking" | "installing" | "complete" | "moving";

export interface InstallProgress {
  phase: InstallPhase;
  completed: number;
  total: number;
  downloaded: number;
  reused: number;
  message: string;
}

export interface LauncherUpdateProgress {
  downloaded: number;
  installing: boolean;
  total: number | null;
}

export type GraphicsApi = "automatic" | "vulkan" | "dx11" | "dx12";

export type WindowAction = "minimize" | "toggleMaximize" | "close";

export const INSTALL_PROGRESS_EVENT = "install-progress";
export const LAUNCHER_UPDATE_PROGRESS_EVENT = "launcher-update-progress";
