import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LocaleContext, makeLocale } from "../i18n/LocaleContext";
import { NewsCarousel } from "./NewsCarousel";
import { NewsImage } from "./NewsImage";
import type { NewsArticle } from "./newsFeed";

const articles: NewsArticle[] = ["Tides", "Lanterns", "Engines"].map((title, index) => ({
  id: `n${index}`,
  title,
  body: `${title} body`,
  image: `https://news.example.com/${index}.png`,
}));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["requestAnimationFrame", "cancelAnimationFrame", "performance", "setTimeout", "Date"] });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

function show(list: NewsArticle[], options: { reducedEffects?: boolean; dialogOpen?: boolean } = {}) {
  const onOpen = vi.fn();
  const view = render(
    <NewsCarousel
      articles={list}
      dialogOpen={options.dialogOpen ?? false}
      reducedEffects={options.reducedEffects ?? false}
      onOpen={onOpen}
    />,
    { wrapper: ({ children }) => <LocaleContext.Provider value={makeLocale("en")}>{children}</LocaleContext.Provider> },
  );
  return { onOpen, view, region: () => screen.getByRole("region", { name: "Game news" }) };
}

const advance = (ms: number) => act(() => vi.advanceTimersByTime(ms));

describe("NewsCarousel", () => {
  it("shows an empty panel without articles", () => {
    show([]);
    expect(screen.getByRole("region", { name: "Game news" }).textContent).toBe("No news yet.");
  });

  it("has no controls and never advances with one article", () => {
    const { region } = show(articles.slice(0, 1));
    expect(screen.queryByRole("group")).toBeNull();
    advance(20_000);
    expect(region().dataset.current).toBe("0");
  });

  it("advances every 5,000 ms and wraps around", () => {
    const { region } = show(articles);
    expect(region().getAttribute("aria-roledescription")).toBe("carousel");
    advance(4_900);
    expect(region().dataset.current).toBe("0");
    advance(200);
    expect(region().dataset.current).toBe("1");
    advance(10_100);
    expect(region().dataset.current).toBe("0");
  });

  it("stops while a mouse is over the picture and continues from there", () => {
    const { region } = show(articles);
    const picture = screen.getByRole("button", { name: "Read news: Tides" });
    advance(3_000);
    fireEvent.pointerOver(picture, { pointerType: "mouse" });
    expect(region().dataset.paused).toBe("true");
    advance(10_000);
    expect(region().dataset.current).toBe("0");
    fireEvent.pointerOut(picture, { pointerType: "mouse" });
    advance(2_100);
    expect(region().dataset.current).toBe("1");
  });

  it("keeps running while a touch pointer is over the picture", () => {
    const { region } = show(articles);
    fireEvent.pointerOver(screen.getByRole("button", { name: "Read news: Tides" }), { pointerType: "touch" });
    advance(5_100);
    expect(region().dataset.current).toBe("1");
  });

  it("stops for reduced effects and disables the pause toggle with its reason", () => {
    const { region } = show(articles, { reducedEffects: true });
    const toggle = screen.getByRole("button", { name: "Pause slideshow" });
    expect(toggle).toHaveProperty("disabled", true);
    expect(toggle.title).toBe("Automatic slideshow is off with reduced motion");
    advance(20_000);
    expect(region().dataset.current).toBe("0");
    expect(region().dataset.paused).toBe("true");
  });

  it("pauses by the user's choice and while the dialog is open", () => {
    const { region, view } = show(articles);
    fireEvent.click(screen.getByRole("button", { name: "Pause slideshow" }));
    const resume = screen.getByRole("button", { name: "Resume slideshow" });
    expect(resume.getAttribute("aria-pressed")).toBe("true");
    advance(20_000);
    expect(region().dataset.current).toBe("0");
    fireEvent.click(resume);
    view.rerender(<NewsCarousel articles={articles} dialogOpen reducedEffects={false} onOpen={() => undefined} />);
    advance(20_000);
    expect(region().dataset.current).toBe("0");
  });

  it("moves by keys and indicators and opens the current article", () => {
    const { onOpen, region } = show(articles);
    const picture = () => screen.getByRole("button", { name: /^Read news:/ });
    fireEvent.keyDown(picture(), { key: "ArrowLeft" });
    expect(region().dataset.current).toBe("2");
    fireEvent.keyDown(picture(), { key: "ArrowRight" });
    expect(region().dataset.current).toBe("0");
    fireEvent.keyDown(picture(), { key: "End" });
    expect(region().dataset.current).toBe("2");
    fireEvent.keyDown(picture(), { key: "Home" });
    expect(region().dataset.current).toBe("0");
    fireEvent.click(screen.getByRole("button", { name: "Show news 2: Lanterns" }));
    expect(screen.getByRole("button", { name: "Show news 2: Lanterns" }).getAttribute("aria-current")).toBe("true");
    fireEvent.click(picture());
    expect(onOpen).toHaveBeenCalledWith(articles[1]);
  });

  it("starts again at the first article when the list changes", () => {
    const { region, view } = show(articles);
    fireEvent.click(screen.getByRole("button", { name: "Show news 3: Engines" }));
    view.rerender(<NewsCarousel articles={articles.slice(1)} dialogOpen={false} reducedEffects={false} onOpen={() => undefined} />);
    expect(region().dataset.current).toBe("0");
    expect(screen.getByRole("button", { name: "Read news: Lanterns" })).toBeTruthy();
  });
});

describe("NewsImage", () => {
  it("shows a labelled panel when the picture fails, and tries again whenever the picture changes", () => {
    const { rerender } = render(<NewsImage article={articles[0]} fallbackText="Image unavailable" />);
    const image = screen.getByRole("img", { name: "Tides" });
    expect(image.getAttribute("referrerpolicy")).toBe("no-referrer");
    expect(image.getAttribute("draggable")).toBe("false");
    fireEvent.error(image);
    const panel = screen.getByRole("img", { name: "Tides" });
    expect(panel.tagName).toBe("DIV");
    expect(panel.textContent).toContain("Image unavailable");
    rerender(<NewsImage article={{ ...articles[0], image: "https://news.example.com/other.png" }} fallbackText="Image unavailable" />);
    expect(screen.getByRole("img", { name: "Tides" }).tagName).toBe("IMG");
    // Back to the picture that failed before: the carousel cycles, so it gets another attempt.
    rerender(<NewsImage article={articles[0]} fallbackText="Image unavailable" />);
    expect(screen.getByRole("img", { name: "Tides" }).tagName).toBe("IMG");
  });
});
