import { describe, expect, it } from "vitest";
import { formatSize } from "./size";

describe("formatSize", () => {
  it.each([
    [0, "en", "0.0 MB"],
    [49_999, "en", "0.0 MB"],
    [50_000, "en", "0.1 MB"],
    [1_250_000, "en", "1.3 MB"],
    [999_999_999, "en", "1,000.0 MB"],
    [1_000_000_000, "en", "1.0 GB"],
    [2_950_000_000, "en", "3.0 GB"],
    [1_234_567_890_123, "en", "1,234.6 GB"],
    [1_250_000, "de", "1,3 MB"],
    [999_999_999, "de", "1.000,0 MB"],
    [2_900_000_000, "fr", "2,9 GB"],
    [2_900_000_000, "pt-BR", "2,9 GB"],
  ])("%d bytes in %s is %s", (bytes, language, text) => {
    expect(formatSize(bytes, language)).toBe(text);
  });
});
