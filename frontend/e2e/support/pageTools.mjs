// Small helpers over the fake shell and the page, shared by the e2e tests.

export const LAST_ERROR_KEY = "zelku-launcher:myrrowzelku:last-error:v1";

export const calls = (page, cmd) => page.evaluate((name) => window.__fake.count(name), cmd);
export const script = (page, cmd, reply) => page.evaluate(([name, value]) => window.__fake.script(name, value), [cmd, reply]);
export const emit = (page, name, payload) => page.evaluate(([event, value]) => window.__fake.emit(event, value), [name, payload]);

/** Settles the oldest held call of a command and lets the page handle the reply. */
export async function release(page, cmd, reply) {
  const settled = await page.evaluate(([name, value]) => window.__fake.release(name, value), [cmd, reply]);
  if (!settled) throw new Error(`no held ${cmd} call to settle`);
  await settle(page);
}

/** Lets pending replies and redraws run without moving the clock by more than a moment. */
export async function settle(page) {
  await page.clock.runFor(1);
  await page.evaluate(() => new Promise((resolve) => queueMicrotask(resolve)));
}

export async function waitUntil(page, predicate, arg) {
  for (let attempt = 0; attempt < 200; attempt += 1) {
    if (await page.evaluate(predicate, arg)) return;
    await settle(page);
  }
  throw new Error(`condition never held: ${predicate}`);
}

export const playButton = (page) => page.locator(".play-button");
export const statusText = (page) => page.locator(".status-text").textContent();
export const playLabel = (page) => page.locator(".play-label").textContent();

/** The settings row of the launcher, whatever version the build's configuration gives it. */
export const LAUNCHER_ROW = /^Launcher \d+\.\d+\.\d+/;
