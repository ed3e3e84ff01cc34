// run.mjs: the page's tests, unit and browser, under Node's test runner; passes the runner's
// TAP report through and ends with one line, "N passed, M failed", exiting non-zero on a
// failure. Arguments name test folders or files instead of both folders.
import { spawn } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const targets = process.argv.length > 2 ? process.argv.slice(2) : [join(here, "unit"), join(here, "browser")];
const child = spawn(process.execPath, ["--test", "--test-reporter=tap", ...targets], {
  stdio: ["ignore", "pipe", "inherit"],
});
let report = "";
child.stdout.on("data", (chunk) => {
  process.stdout.write(chunk);
  report += chunk;
});
child.on("close", (status) => {
  const count = (name) => Number(new RegExp(`^# ${name} (\\d+)$`, "m").exec(report)?.[1] ?? 0);
  const passed = count("pass");
  let failed = count("fail") + count("cancelled");
  if (status !== 0 && failed === 0) failed = 1; // the runner itself failed
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
});
