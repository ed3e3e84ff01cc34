// run.mjs: the page's tests, unit and browser, under Node's test runner; prints the runner's
// report and then one closing line, "N passed, M failed", and exits non-zero on a failure.
// Arguments name test folders or files instead of both folders.
import { spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const targets = process.argv.length > 2 ? process.argv.slice(2) : [join(here, "unit"), join(here, "browser")];
const dir = mkdtempSync(join(tmpdir(), "varnock-web-test-"));
const tap = join(dir, "report.tap");
const run = spawnSync(
  process.execPath,
  ["--test", "--test-reporter=spec", "--test-reporter-destination=stdout",
    "--test-reporter=tap", `--test-reporter-destination=${tap}`, ...targets],
  { stdio: ["ignore", "inherit", "inherit"] }
);
let passed = 0;
let failed = 0;
try {
  const report = readFileSync(tap, "utf8");
  passed = Number(/^# pass (\d+)$/m.exec(report)?.[1] ?? 0);
  failed = Number(/^# fail (\d+)$/m.exec(report)?.[1] ?? 0) + Number(/^# cancelled (\d+)$/m.exec(report)?.[1] ?? 0);
} catch {}
rmSync(dir, { recursive: true, force: true });
if (run.status !== 0 && failed === 0) failed = 1; // the runner itself failed
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
