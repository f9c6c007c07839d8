import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { getSystemLanguages, installBridge, isInsideShell } from "../shell";
import "../styles/index.css";
import { installInputBlocking } from "./inputBlocking";
import { LauncherApp } from "./LauncherApp";
import { PageErrorBoundary } from "./PageErrorBoundary";

export const SYSTEM_LANGUAGES_TIMEOUT_MS = 2_000;

function browserLanguages(): string[] {
  return [...navigator.languages, navigator.language].filter((tag): tag is string => typeof tag === "string");
}

/** The native list when it comes quickly and says something; the browser's list otherwise. */
async function systemLanguagesOr(fallback: string[]): Promise<string[]> {
  let timer: number | undefined;
  const timeout = new Promise<string[]>((resolve) => {
    timer = window.setTimeout(() => resolve([]), SYSTEM_LANGUAGES_TIMEOUT_MS);
  });
  try {
    const native = await Promise.race([getSystemLanguages().catch(() => []), timeout]);
    return native.length > 0 ? native : fallback;
  } finally {
    window.clearTimeout(timer);
  }
}

/** The page's entry point: decides the languages, then renders; nothing is shown before. */
export async function startPage(): Promise<void> {
  installBridge();
  // For the page's whole life, whatever is drawn.
  installInputBlocking();
  const browserList = browserLanguages();
  const systemLanguages = isInsideShell ? await systemLanguagesOr(browserList) : browserList;
  const container = document.getElementById("root");
  if (container === null) throw new Error("The page has no root element.");
  createRoot(container).render(
    <StrictMode>
      <PageErrorBoundary systemLanguages={systemLanguages}>
        <LauncherApp systemLanguages={systemLanguages} />
      </PageErrorBoundary>
    </StrictMode>,
  );
}
