import { readFileSync } from "node:fs";
import path from "node:path";
import { describe, expect, it } from "vitest";
import { checkLauncherVersion, readPageConfig } from "../../scripts/launcher-config";
import { gameLinkUrl, hasLauncherUpdate, launcherConfig, newsFeedUrl, type LauncherConfig } from "./launcherConfig";

const shipped = path.resolve(__dirname, "../../../app/launcher.config.json");

describe("the page's launcher configuration", () => {
  it("is the document the native build compiles in", () => {
    expect(launcherConfig).toEqual(JSON.parse(readFileSync(shipped, "utf8")));
  });

  it("answers links, feed and launcher updates from the document", () => {
    const config: LauncherConfig = {
      id: "g",
      name: "G",
      launcherVersion: "1",
      channel: "beta",
      links: { shop: "https://shop.example/", website: null },
      news: {},
    };
    expect(gameLinkUrl("shop", config)).toBe("https://shop.example/");
    expect(gameLinkUrl("website", config)).toBeNull();
    expect(gameLinkUrl("discord", config)).toBeNull();
    expect(gameLinkUrl("shop", { ...config, links: null })).toBeNull();
    expect(newsFeedUrl(config)).toBeNull();
    expect(hasLauncherUpdate(config)).toBe(false);
    expect(hasLauncherUpdate({ ...config, launcherUpdate: { endpoint: "https://u.example/" } })).toBe(true);
  });

  it.each([
    ['{"name":"G","launcherVersion":"1","channel":"c"}', '"id" must be a non-empty text'],
    ['{"id":"g","name":"G","launcherVersion":"1","channel":"c","links":{"shop":5}}', '"links.shop" must be a text or null'],
    ['{"id":"g","name":"G","launcherVersion":"1","channel":"c","news":[]}', '"news" must be an object or null'],
    ['{"id":"g","name":"G","launcherVersion":"1","channel":"c","launcherUpdate":"yes"}', '"launcherUpdate" must be an object or null'],
  ])("fails the build for a document the page cannot use: %s", (text, message) => {
    expect(() => readPageConfig(text)).toThrow(message);
  });

  it("fails the build when launcherVersion is not the application's version", () => {
    const doc = readPageConfig('{"id":"g","name":"G","launcherVersion":"0.1.0","channel":"c"}');
    expect(() => checkLauncherVersion(doc, "0.1.9")).toThrow('"launcherVersion" is "0.1.0", the application\'s version is "0.1.9"');
    expect(() => checkLauncherVersion(doc, "0.1.0")).not.toThrow();
    expect(() => checkLauncherVersion(doc, undefined)).not.toThrow();
  });
});
