// browser.mjs: starts headless Chromium through playwright-core for the page's tests. The
// browser is the system's (CHROMIUM, else chromium or chromium-browser on the PATH); the
// tests never download one.
import { accessSync, constants } from "node:fs";
import { delimiter, join } from "node:path";
import { chromium } from "playwright-core";

export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || "").split(delimiter))
    for (const name of ["chromium", "chromium-browser", "google-chrome"]) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch {}
    }
  return null;
}

// A fresh profile each time (Playwright gives every launch a new, empty one), and the flags
// that keep a headless Chromium from reaching for the network: this machine has none, and a
// test should not depend on it anyway.
export async function launch() {
  const executablePath = findChromium();
  if (!executablePath) throw new Error("no Chromium found: set CHROMIUM or put chromium on the PATH");
  const args = [
    "--headless",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ];
  const browser = await chromium.launch({ executablePath, args, headless: true });
  const context = await browser.newContext({ viewport: { width: 1200, height: 860 } });
  return { browser, context, close: () => browser.close() };
}
