// The launcher is an application, not a web page: no context menu, no developer tools, no page source.

function opensDeveloperTools(event: KeyboardEvent): boolean {
  const key = event.key.toLowerCase();
  if (event.key === "F12") return true;
  if ((event.ctrlKey || event.metaKey) && event.shiftKey && ["i", "j", "c", "k"].includes(key)) return true;
  if (event.metaKey && event.altKey && ["i", "j", "c", "u"].includes(key)) return true;
  return event.ctrlKey && !event.shiftKey && !event.altKey && key === "u";
}

/** Installs the blocking for the page's whole life; returns its removal for teardown. */
export function installInputBlocking(target: Window = window): () => void {
  const blockContextMenu = (event: Event) => event.preventDefault();
  const blockShortcuts = (event: KeyboardEvent) => {
    if (opensDeveloperTools(event)) {
      event.preventDefault();
      event.stopPropagation();
    }
  };
  target.addEventListener("contextmenu", blockContextMenu, true);
  target.addEventListener("keydown", blockShortcuts, true);
  return () => {
    target.removeEventListener("contextmenu", blockContextMenu, true);
    target.removeEventListener("keydown", blockShortcuts, true);
  };
}
