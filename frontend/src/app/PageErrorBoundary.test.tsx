import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { launcherConfig } from "../config/launcherConfig";
import { saveLastError } from "../errors/lastError";
import { PageErrorBoundary } from "./PageErrorBoundary";

function BrokenPage(): never {
  throw new TypeError("Cannot read properties of undefined (reading 'startsWith')");
}

beforeEach(() => {
  // jsdom has the dialog element but not its modal behaviour.
  HTMLDialogElement.prototype.showModal = function showModal(this: HTMLDialogElement) {
    this.open = true;
  };
  HTMLDialogElement.prototype.close = function close(this: HTMLDialogElement) {
    this.open = false;
  };
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("PageErrorBoundary", () => {
  it("draws its children while they draw", () => {
    render(
      <PageErrorBoundary systemLanguages={["en-US"]}>
        <p>page</p>
      </PageErrorBoundary>,
    );
    expect(screen.getByText("page")).toBeTruthy();
  });

  it("replaces a page that failed to draw with a message, the title bar and the support view", () => {
    saveLastError(launcherConfig.id, {
      code: "diskSpace",
      operation: "installing",
      occurredAt: "2040-05-04T10:00:00.000Z",
      details: "No space left on device (os error 28)",
    });
    render(
      <PageErrorBoundary systemLanguages={["de-DE"]}>
        <BrokenPage />
      </PageErrorBoundary>,
    );
    expect(screen.getByRole("alert").textContent).toBe("Diese Aktion konnte nicht ausgeführt werden. Bitte versuche es erneut.");
    expect(screen.getByRole("banner").querySelectorAll("button")).toHaveLength(1);

    fireEvent.click(screen.getByRole("main").querySelector("button")!);
    expect(screen.getByRole("heading", { name: "Hilfe & Support" })).toBeTruthy();
    const details = JSON.parse((screen.getByRole("textbox") as HTMLTextAreaElement).value);
    expect(details.lastError.details).toBe("No space left on device (os error 28)");
    expect(details).not.toHaveProperty("platform");
  });
});
