// serve.mjs: the analysis page's web server, for loopback use. Serves web/, the board and
// rules libraries from node_modules and the engine files from build/wasm, with the two headers
// that make the page cross-origin isolated (the threaded engine needs SharedArrayBuffer).
// --no-isolation leaves them out, as a plain static host would, to try the fallback.
import { createServer } from "node:http";
import { readFile, stat } from "node:fs/promises";
import { extname, join, normalize, resolve, sep, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { gzipSync } from "node:zlib";

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, "..");

export const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".wasm": "application/wasm",
};
const COMPRESSIBLE = new Set([".html", ".js", ".mjs", ".css", ".json", ".svg", ".wasm"]);

// URL prefix -> folder. The first match wins, so the page itself comes last.
export function mounts(engineDir) {
  return [
    ["/vendor/chessground/", join(root, "node_modules/chessground/dist")],
    ["/vendor/chessground-assets/", join(root, "node_modules/chessground/assets")],
    ["/vendor/chess.js/", join(root, "node_modules/chess.js/dist/esm")],
    ["/engine/", engineDir],
    ["/", here],
  ];
}

// Maps a request path to a file inside one mounted folder, or null. Decoding comes first and
// the result is checked against the folder, so "..", encoded or not, cannot climb out of it.
export function resolvePath(urlPath, table) {
  let path;
  try {
    path = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (path.includes("\0")) return null;
  if (path.endsWith("/")) path += "index.html";
  for (const [prefix, dir] of table) {
    if (!path.startsWith(prefix)) continue;
    const file = normalize(join(dir, path.slice(prefix.length)));
    // The test folder holds the page's tests, not the page.
    if (dir === here && file.startsWith(join(here, "test") + sep)) return null;
    return file === dir || file.startsWith(dir + sep) ? file : null;
  }
  return null;
}

export function startServer({ port = 8080, host = "127.0.0.1", isolation = true, engineDir } = {}) {
  const table = mounts(resolve(engineDir || join(root, "build/wasm")));
  const cache = new Map(); // file -> { mtime, body, gz }
  const server = createServer(async (req, res) => {
    const headers = { "Cache-Control": "no-cache", "X-Content-Type-Options": "nosniff" };
    if (isolation) {
      headers["Cross-Origin-Opener-Policy"] = "same-origin";
      headers["Cross-Origin-Embedder-Policy"] = "require-corp";
      headers["Cross-Origin-Resource-Policy"] = "same-origin";
    }
    const url = new URL(req.url, "http://localhost");
    const readable = req.method === "GET" || req.method === "HEAD";
    const file = readable ? resolvePath(url.pathname, table) : null;
    let info = null;
    try {
      info = file && (await stat(file));
    } catch {}
    if (!info || !info.isFile()) {
      res.writeHead(readable ? 404 : 405, {
        ...headers,
        "Content-Type": "text/plain; charset=utf-8",
      });
      res.end("Not found\n");
      return;
    }
    let entry = cache.get(file);
    if (!entry || entry.mtime !== info.mtimeMs) {
      const body = await readFile(file);
      entry = { mtime: info.mtimeMs, body, gz: null };
      if (COMPRESSIBLE.has(extname(file))) entry.gz = gzipSync(body, { level: 9 });
      cache.set(file, entry);
    }
    headers["Content-Type"] = TYPES[extname(file)] || "application/octet-stream";
    let body = entry.body;
    if (entry.gz && /\bgzip\b/.test(req.headers["accept-encoding"] || "")) {
      body = entry.gz;
      headers["Content-Encoding"] = "gzip";
      headers["Vary"] = "Accept-Encoding";
    }
    headers["Content-Length"] = body.length;
    res.writeHead(200, headers);
    res.end(req.method === "HEAD" ? undefined : body);
  });
  return new Promise((ok, fail) => {
    server.once("error", fail);
    server.listen(port, host, () => ok(server));
  });
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const args = process.argv.slice(2);
  const opt = (name) => {
    const i = args.indexOf(name);
    return i >= 0 ? args[i + 1] : undefined;
  };
  const port = Number(opt("--port") || 8080);
  const isolation = !args.includes("--no-isolation");
  const engineDir = opt("--engine-dir") || process.env.VARNOCK_WASM_DIR;
  const server = await startServer({ port, isolation, engineDir });
  const { port: bound } = server.address();
  console.log(`Varnock analysis page: http://127.0.0.1:${bound}/` + (isolation ? "" : " (not isolated)"));
}
