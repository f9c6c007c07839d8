// The page's end of the native bridge. The shell injects window.__ZELKU_SHELL__ before the page's
// scripts run; its presence is the marker that the page runs inside the launcher window.
//
// Wire format (the native shell implements the other end):
//   ipc(JSON text {"cmd": name, "args": object}) -> Promise of the reply's JSON text, or a rejection
//     carrying the error text. Launcher commands use their own names ("get_status"); the shell's
//     commands use "<group>.<command>":
//       "event.listen"   {"event": name}                  -> listener id (number)
//       "event.unlisten" {"event": name, "eventId": id}   -> null
//       "window.minimize" | "window.toggle_maximize" | "window.close" |
//       "window.start_dragging" | "window.internal_toggle_maximize"   {} -> null
//   emit(name, payload): installBridge() installs it when the page starts; the shell calls it to
//     deliver an event, with the payload as a plain value.
// Every rejection this module hands on is the error text as a string.
import { ignoreReply, readListenerId, type Reader } from "./replyShapes";

export interface ShellApi {
  ipc(message: string): Promise<unknown>;
  emit?: (name: string, payload: unknown) => void;
}

declare global {
  interface Window {
    __ZELKU_SHELL__?: ShellApi;
  }
}

function findShell(): ShellApi | null {
  if (typeof window === "undefined") return null;
  const shell = window.__ZELKU_SHELL__;
  return shell !== undefined && shell !== null && typeof shell.ipc === "function" ? shell : null;
}

const shell = findShell();

/** Whether the page runs inside the launcher window; decided once, when the script loads. */
export const isInsideShell: boolean = shell !== null;

/** The text of a rejection: native errors arrive as texts, the webview may wrap them in an Error. */
export function rejectionText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  if (typeof reason === "object" && reason !== null && typeof (reason as { message?: unknown }).message === "string") {
    return (reason as { message: string }).message;
  }
  return String(reason);
}

const NOT_CONNECTED = "The launcher is not connected in the browser preview.";

/**
 * Sends one command through the shell and resolves with its reply, parsed and checked by `read`. A
 * reply that does not parse or is out of shape rejects like a failed command, with a text.
 */
export async function invokeCommand<T>(cmd: string, read: Reader<T>, args: Record<string, unknown> = {}): Promise<T> {
  if (shell === null) throw NOT_CONNECTED;
  let reply: unknown;
  try {
    reply = await shell.ipc(JSON.stringify({ cmd, args }));
  } catch (reason) {
    throw rejectionText(reason);
  }
  let parsed: unknown = reply;
  if (typeof reply === "string") {
    try {
      parsed = JSON.parse(reply);
    } catch (reason) {
      throw `The launcher sent an unreadable reply to ${cmd}: ${rejectionText(reason)}`;
    }
  }
  try {
    return read(parsed);
  } catch (problem) {
    throw `The launcher sent an unexpected reply to ${cmd}: ${rejectionText(problem)}.`;
  }
}

type Handler = (payload: unknown) => void;
const handlers = new Map<string, Set<Handler>>();

function deliver(name: string, payload: unknown): void {
  const listeners = handlers.get(name);
  if (listeners === undefined) return;
  for (const handler of [...listeners]) {
    try {
      handler(payload);
    } catch (error) {
      // One failing handler must not starve the others; the error still surfaces on its own.
      queueMicrotask(() => {
        throw error;
      });
    }
  }
}

/**
 * Subscribes to a native event. Resolves with the unsubscribe operation, or rejects with the
 * shell's refusal. Payloads that `read` refuses are dropped. Outside the shell nothing is ever
 * delivered.
 */
export async function listenEvent<T>(event: string, read: Reader<T>, handler: (payload: T) => void): Promise<() => void> {
  if (shell === null) return () => {};
  const eventId = await invokeCommand("event.listen", readListenerId, { event });
  const entry: Handler = (payload) => {
    let value: T;
    try {
      value = read(payload);
    } catch {
      return;
    }
    handler(value);
  };
  let listeners = handlers.get(event);
  if (listeners === undefined) {
    listeners = new Set();
    handlers.set(event, listeners);
  }
  listeners.add(entry);
  let subscribed = true;
  return () => {
    if (!subscribed) return;
    subscribed = false;
    listeners.delete(entry);
    invokeCommand("event.unlisten", ignoreReply, { event, eventId }).catch(() => undefined);
  };
}

const windowCommands = {
  minimize: "window.minimize",
  toggleMaximize: "window.toggle_maximize",
  close: "window.close",
} as const;

/** Minimises, maximises/restores or closes the launcher window; does nothing in the preview. */
export async function controlWindow(action: keyof typeof windowCommands): Promise<void> {
  if (shell === null) return;
  await invokeCommand(windowCommands[action], ignoreReply);
}

/** Mark an element with this attribute to let the user move the window by it. */
export const DRAG_REGION_ATTRIBUTE = "data-zelku-drag-region";
export const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" } as const;

const INTERACTIVE = "button, a, input, select, textarea, summary, [role=button], [role=menu], [role=menuitem], [contenteditable=true]";

/** A press on a drag region moves the window; a double press toggles maximize. */
export function handleDragPress(event: MouseEvent): void {
  if (shell === null || event.button !== 0) return;
  const target = event.target;
  if (!(target instanceof Element)) return;
  const region = target.closest(`[${DRAG_REGION_ATTRIBUTE}]`);
  if (region === null) return;
  const control = target.closest(INTERACTIVE);
  if (control !== null && region.contains(control)) return;
  event.preventDefault();
  const command = event.detail === 2 ? "window.internal_toggle_maximize" : "window.start_dragging";
  invokeCommand(command, ignoreReply).catch(() => undefined);
}

let installed = false;

/**
 * Connects the page to the shell when the page starts: events from the shell reach the page's
 * subscribers from then on, and drag regions move the window. Importing this module changes nothing.
 */
export function installBridge(): void {
  if (shell === null || installed) return;
  installed = true;
  shell.emit = deliver;
  document.addEventListener("mousedown", handleDragPress);
}
