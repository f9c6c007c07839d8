// What the page reads of each native reply and event payload, checked where it enters the page.
// Each reader gives a fresh value holding just the members the page reads, or throws a text that
// names the first member out of shape, so a bad reply fails like any other call instead of
// breaking a redraw.
import type { GameStatus, InstallProgress, LauncherUpdateProgress, ReleaseCheck } from "./types";

export type Reader<T> = (value: unknown) => T;

function object(value: unknown, what: string): Record<string, unknown> {
  if (typeof value !== "object" || value === null || Array.isArray(value)) throw `${what} is not an object`;
  return value as Record<string, unknown>;
}

function member(source: Record<string, unknown>, name: string): unknown {
  return Object.prototype.hasOwnProperty.call(source, name) ? source[name] : undefined;
}

function text(source: Record<string, unknown>, name: string): string {
  const value = member(source, name);
  if (typeof value !== "string") throw `${name} is not a text`;
  return value;
}

function textOrNull(source: Record<string, unknown>, name: string): string | null {
  const value = member(source, name);
  if (value !== null && typeof value !== "string") throw `${name} is neither a text nor null`;
  return value;
}

function flag(source: Record<string, unknown>, name: string): boolean {
  const value = member(source, name);
  if (typeof value !== "boolean") throw `${name} is not true or false`;
  return value;
}

/** A byte or file count; progress payloads may leave one out, which counts as 0. */
function count(source: Record<string, unknown>, name: string): number {
  const value = member(source, name);
  if (value === undefined) return 0;
  if (typeof value !== "number" || !Number.isFinite(value) || value < 0) throw `${name} is not a count`;
  return value;
}

export const readGameStatus: Reader<GameStatus> = (value) => {
  const status = object(value, "the status");
  return {
    installed: textOrNull(status, "installed"),
    installPath: text(status, "installPath"),
    configured: flag(status, "configured"),
    platform: text(status, "platform"),
    running: flag(status, "running"),
  };
};

/** The folder change answers null when the user cancelled the picker. */
export const readGameStatusOrNull: Reader<GameStatus | null> = (value) => (value === null ? null : readGameStatus(value));

export const readReleaseCheck: Reader<ReleaseCheck> = (value) => {
  const release = object(value, "the release check");
  return { version: text(release, "version"), updateAvailable: flag(release, "updateAvailable") };
};

/** A version text, a feed text: or null when there is none. */
export const readTextOrNull: Reader<string | null> = (value) => {
  if (value !== null && typeof value !== "string") throw "the reply is neither a text nor null";
  return value;
};

export const readLanguageTags: Reader<string[]> = (value) => {
  if (!Array.isArray(value) || !value.every((tag) => typeof tag === "string")) throw "the reply is not a list of texts";
  return [...value];
};

export const readListenerId: Reader<number> = (value) => {
  if (typeof value !== "number" || !Number.isSafeInteger(value)) throw "the listener id is not a whole number";
  return value;
};

/** For commands whose reply the page does not read. */
export const ignoreReply: Reader<void> = () => undefined;

export const readInstallProgress: Reader<InstallProgress> = (value) => {
  const progress = object(value, "the install progress");
  return {
    phase: text(progress, "phase"),
    completed: count(progress, "completed"),
    total: count(progress, "total"),
    downloaded: count(progress, "downloaded"),
    reused: count(progress, "reused"),
  };
};

export const readLauncherUpdateProgress: Reader<LauncherUpdateProgress> = (value) => {
  const progress = object(value, "the launcher update progress");
  return { downloaded: count(progress, "downloaded"), installing: flag(progress, "installing") };
};
