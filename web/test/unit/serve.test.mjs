import assert from "node:assert/strict";
import { test } from "node:test";
import { request } from "node:http";
import { gunzipSync } from "node:zlib";
import { startServer } from "../../serve.mjs";

function get(port, path, headers = {}) {
  return new Promise((ok, fail) => {
    const req = request({ host: "127.0.0.1", port, path, headers }, (res) => {
      const chunks = [];
      res.on("data", (c) => chunks.push(c));
      res.on("end", () => ok({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks) }));
    });
    req.on("error", fail);
    req.end();
  });
}

test("the page comes isolated and compressed; nothing outside the served folders comes at all", async () => {
  const server = await startServer({ port: 0 });
  const { port } = server.address();
  try {
    const page = await get(port, "/", { "Accept-Encoding": "gzip" });
    assert.equal(page.status, 200);
    assert.equal(page.headers["cross-origin-opener-policy"], "same-origin");
    assert.equal(page.headers["cross-origin-embedder-policy"], "require-corp");
    assert.equal(page.headers["content-encoding"], "gzip");
    assert.match(gunzipSync(page.body).toString(), /<title>Varnock/);
    assert.equal((await get(port, "/vendor/chess.js/chess.js")).status, 200);
    for (const path of ["/../package.json", "/%2e%2e/package.json", "/vendor/chess.js/..%2f..%2f..%2fpackage.json",
      "/engine/%2e%2e%2fpackage.json", "/test/unit/serve.test.mjs", "/%E0%A4%A", "/serve.mjs%00.html"])
      assert.equal((await get(port, path)).status, 404, path);
  } finally {
    server.close();
  }
});

test("without isolation the headers are left out", async () => {
  const server = await startServer({ port: 0, isolation: false });
  try {
    const page = await get(server.address().port, "/");
    assert.equal(page.status, 200);
    assert.equal(page.headers["cross-origin-embedder-policy"], undefined);
    assert.equal(page.headers["content-encoding"], undefined);
  } finally {
    server.close();
  }
});
