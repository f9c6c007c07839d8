import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ReactNode } from "react";
import { LocaleContext, makeLocale } from "./LocaleContext";
import { LanguagePicker } from "./LanguagePicker";
import { makeTranslator } from "./translations";
import { LanguageList, type LanguageCode } from "./languages";

/** The picker speaks the page's current language, which is the one it shows. */
function inLanguage(language: LanguageCode) {
  return ({ children }: { children: ReactNode }) => (
    <LocaleContext.Provider value={makeLocale(language)}>{children}</LocaleContext.Provider>
  );
}

afterEach(cleanup);

function openPicker(value: LanguageCode = "en") {
  const onChange = vi.fn();
  render(
    <div>
      <LanguagePicker value={value} onChange={onChange} />
      <button type="button">outside</button>
    </div>,
    { wrapper: inLanguage(value) },
  );
  const trigger = screen.getByRole("button", { name: makeTranslator(value)("language") });
  fireEvent.click(trigger);
  return { onChange, trigger, menu: screen.getByRole("menu") };
}

const focusedLabel = () => document.activeElement?.textContent;

describe("LanguagePicker", () => {
  it("shows the current flag and code and announces its menu", () => {
    render(<LanguagePicker value="pt-BR" onChange={() => undefined} />, { wrapper: inLanguage("pt-BR") });
    const trigger = screen.getByRole("button");
    expect(trigger.textContent).toContain("PT-BR");
    expect(trigger.getAttribute("aria-haspopup")).toBe("menu");
    expect(trigger.getAttribute("aria-controls")).toBe("language-menu");
    expect(trigger.getAttribute("aria-expanded")).toBe("false");
    fireEvent.keyDown(trigger, { key: "ArrowDown" });
    expect(trigger.getAttribute("aria-expanded")).toBe("true");
    fireEvent.keyDown(trigger, { key: "ArrowUp" });
    expect(trigger.getAttribute("aria-expanded")).toBe("true");
  });

  it("lists every language in menu order as a radio entry in its own language and focuses the current one", () => {
    const { menu } = openPicker("cs");
    const items = screen.getAllByRole("menuitemradio");
    expect(menu.id).toBe("language-menu");
    expect(items.map((item) => [item.getAttribute("lang"), item.textContent])).toEqual(
      LanguageList.map(({ code, label }) => [code, label]),
    );
    expect(items.every((item) => item.tabIndex === -1)).toBe(true);
    expect(focusedLabel()).toBe("Čeština");
    expect(document.activeElement?.getAttribute("aria-checked")).toBe("true");
  });

  it.each([
    ["English", "ArrowUp", "Español (Argentina)"],
    ["English", "ArrowLeft", "Shqip"],
    ["Shqip", "ArrowDown", "Deutsch"],
    ["Shqip", "ArrowRight", "English"],
    ["Magyar", "Home", "English"],
    ["Magyar", "End", "Shqip"],
  ])("moves from %s with %s to %s", (from, key, to) => {
    const { menu } = openPicker();
    screen.getByText(from).closest("button")!.focus();
    fireEvent.keyDown(menu, { key });
    expect(focusedLabel()).toBe(to);
  });

  it("types ahead cyclically and only by the same letter", () => {
    const { menu } = openPicker("pt");
    const visited = [1, 2, 3].map(() => {
      fireEvent.keyDown(menu, { key: "p" });
      return focusedLabel();
    });
    expect(visited).toEqual(["Polski", "Português (Brasil)", "Português"]);
    fireEvent.keyDown(menu, { key: "b" });
    expect(focusedLabel()).toBe("Português");
    fireEvent.keyDown(menu, { key: "c" });
    expect(focusedLabel()).toBe("Português");
    fireEvent.keyDown(menu, { key: "s", ctrlKey: true });
    expect(focusedLabel()).toBe("Português");
  });

  it("chooses with a click, closes and returns the focus", () => {
    const { onChange, trigger } = openPicker();
    fireEvent.click(screen.getByText("Română"));
    expect(onChange).toHaveBeenCalledWith("ro");
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(trigger);
  });

  it("closes without a choice on Escape, an outside press or focus leaving", () => {
    const { onChange, trigger, menu } = openPicker();
    fireEvent.keyDown(menu, { key: "Escape" });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(trigger);

    fireEvent.click(trigger);
    fireEvent.pointerDown(screen.getByText("outside"));
    expect(screen.queryByRole("menu")).toBeNull();

    fireEvent.click(trigger);
    fireEvent.blur(screen.getByText("English").closest("button")!, { relatedTarget: screen.getByText("outside") });
    expect(screen.queryByRole("menu")).toBeNull();
    expect(onChange).not.toHaveBeenCalled();
  });
});
