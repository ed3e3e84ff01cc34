// engine.js: the engine client, the only part of the page that speaks UCI. It starts the
// engine's Web Worker (the threaded build where the page is cross-origin isolated, the single
// thread one elsewhere), keeps one search at a time, and restarts an engine that stops
// answering. Each message to the worker is one command; each message back is one line.
import { parseBestmove, parseInfo, parseOption } from "./uci.js";

// What this browser can run: { wasm, threads, reason }. Threads need SharedArrayBuffer, which
// browsers give only to cross-origin isolated pages, and shared WebAssembly memory.
export function detectFlavour(g = globalThis) {
  if (typeof g.WebAssembly !== "object" || typeof g.WebAssembly.instantiate !== "function")
    return { wasm: false, threads: false, reason: "This browser cannot run WebAssembly, so the engine cannot start." };
  if (!g.crossOriginIsolated || typeof g.SharedArrayBuffer !== "function")
    return {
      wasm: true,
      threads: false,
      reason: "The page is not cross-origin isolated, so the engine runs on one thread.",
    };
  try {
    new g.WebAssembly.Memory({ initial: 1, maximum: 1, shared: true });
  } catch {
    return { wasm: true, threads: false, reason: "This browser has no WebAssembly threads, so the engine runs on one thread." };
  }
  return { wasm: true, threads: true, reason: "" };
}

export const TIMING = {
  start: 20000, // loading and compiling the engine on a slow phone
  pingEvery: 2000,
  pingTimeout: 6000,
  tick: 500,
  maxRestarts: 3, // within restartWindow, then the page gives up
  restartWindow: 60000,
};

export class EngineClient {
  // base: the folder of the engine files. on: callbacks { status(text, kind), message(line),
  // ready(client) }. makeWorker lets tests stand in a fake worker.
  constructor({ base = "engine/", flavour = detectFlavour(), on = {}, makeWorker, timing } = {}) {
    this.base = base;
    this.timing = { ...TIMING, ...timing };
    this.flavour = flavour;
    this.on = on;
    this.makeWorker = makeWorker || ((url) => new Worker(url));
    this.options = new Map(); // name -> parsed option line
    this.wanted = new Map(); // name -> value the page wants
    this.sent = new Map(); // name -> value the running engine has
    this.stats = { flavour: null, uciokAt: null, startMs: null, stopLatencies: [], restarts: 0 };
    this.current = null; // the search whose bestmove is awaited
    this.next = null; // the search to start once current has ended
    this.readyQueue = [];
    this.restartTimes = [];
    this.worker = null;
    this.dead = false;
  }

  get threaded() {
    return this.stats.flavour === "threaded";
  }

  // Starts the worker and resolves once it has answered "uciok".
  start() {
    if (!this.flavour.wasm) {
      this.dead = true;
      this.on.status?.(this.flavour.reason, "error");
      return Promise.reject(new Error(this.flavour.reason));
    }
    return this.spawn(this.flavour.threads);
  }

  spawn(threads) {
    const file = threads ? "varnock.js" : "varnock-single.js";
    this.stats.flavour = threads ? "threaded" : "single";
    const began = performance.now();
    let worker;
    try {
      worker = this.makeWorker(this.base + file);
    } catch (e) {
      return this.failedStart(threads, e.message);
    }
    this.worker = worker;
    this.uciok = false;
    this.options.clear();
    this.sent.clear();
    this.readyQueue = [];
    this.lastAnswer = performance.now();
    return new Promise((resolve, reject) => {
      this.startDone = (ok, why) => {
        clearTimeout(timer);
        this.startDone = null;
        if (ok) {
          this.stats.startMs = performance.now() - began;
          this.stats.uciokAt = performance.now();
          resolve(this);
        } else this.failedStart(threads, why).then(resolve, reject);
      };
      const timer = setTimeout(() => this.startDone?.(false, "no answer to uci"), this.timing.start);
      worker.onmessage = (e) => {
        if (this.worker === worker) this.receive(String(e.data));
      };
      worker.onerror = (e) => {
        e.preventDefault?.();
        if (this.worker !== worker) return;
        if (this.startDone) this.startDone(false, e.message || "the worker failed to load");
        else this.hung("the engine failed: " + (e.message || "worker error"));
      };
      worker.postMessage("uci");
    });
  }

  // The threaded build can fail where detection said yes (memory refused, say): the single
  // thread build is then tried once before the page gives up.
  failedStart(threads, why) {
    this.worker?.terminate();
    this.worker = null;
    if (threads) {
      this.on.status?.(`The threaded engine did not start (${why}); trying the single-thread engine.`, "warn");
      this.flavour = { ...this.flavour, threads: false };
      return this.spawn(false);
    }
    this.dead = true;
    this.on.status?.(`The engine did not start (${why}).`, "error");
    return Promise.reject(new Error(why));
  }

  send(cmd) {
    this.worker?.postMessage(cmd);
  }

  receive(line) {
    this.lastAnswer = performance.now();
    if (line === "readyok") {
      this.readyQueue.shift()?.(true);
      return;
    }
    if (line.startsWith("info ")) {
      const info = parseInfo(line);
      // Lines of a search being stopped belong to a position the board no longer shows.
      if (info && this.current && !this.current.stopping) this.current.onInfo?.(info);
      return;
    }
    if (line.startsWith("bestmove")) {
      const job = this.current;
      this.current = null;
      if (job) {
        if (job.stopping) this.stats.stopLatencies.push(performance.now() - job.stopSentAt);
        const best = parseBestmove(line);
        if (!job.cancelled) job.onBestmove?.(best);
        job.done(best);
      }
      this.pump();
      return;
    }
    if (!this.uciok) {
      if (line === "uciok") {
        this.uciok = true;
        this.startWatchdog();
        this.startDone?.(true);
        this.pump();
        return;
      }
      // Before uciok: options, its name and the banner, which is no news to a player.
      const opt = parseOption(line);
      if (opt) this.options.set(opt.name, opt);
      return;
    }
    // Anything else is the engine talking to a person (a hash size it cannot have, say).
    if (line.trim()) this.on.message?.(line);
  }

  // Resolves true at the next "readyok", false when the engine is restarted first.
  ready() {
    return new Promise((resolve) => {
      this.readyQueue.push(resolve);
      this.send("isready");
    });
  }

  // The next search starts a new game: the engine forgets what it learnt (its hash table).
  // Sent before that search, never during one, where the engine would drop it.
  newGame() {
    this.newGamePending = true;
  }

  setOption(name, value) {
    this.wanted.set(name, String(value));
  }

  option(name) {
    return this.options.get(name);
  }

  // Options the engine knows whose wanted value it does not have yet, clamped to its bounds.
  pendingOptions() {
    const out = [];
    for (const [name, value] of this.wanted) {
      const opt = this.options.get(name);
      if (!opt) continue;
      let v = value;
      if (opt.type === "spin") {
        const n = Math.round(Number(value));
        v = String(Math.min(opt.max, Math.max(opt.min, Number.isFinite(n) ? n : Number(opt.default))));
      }
      if ((this.sent.get(name) ?? opt.default) !== v) out.push([name, v]);
    }
    return out;
  }

  // Asks for a search: { fen, go: "infinite" | "movetime 2000" | ..., onInfo, onBestmove }.
  // A search already running is stopped first and its remaining lines dropped. Resolves with
  // the search's bestmove (or null when a later request replaced it before it started).
  search(job) {
    const entry = { ...job };
    const done = new Promise((resolve) => (entry.done = resolve));
    if (this.next) {
      this.next.cancelled = true;
      this.next.done(null);
    }
    this.next = entry;
    if (this.current) this.stopCurrent(true);
    this.pump();
    return done;
  }

  // Stops the search (and forgets one waiting to start); resolves when its bestmove is in.
  stop() {
    if (this.next) {
      this.next.cancelled = true;
      this.next.done(null);
      this.next = null;
    }
    if (!this.current) return Promise.resolve(null);
    const job = this.current;
    const was = job.done;
    const p = new Promise((resolve) => {
      job.done = (best) => {
        was(best);
        resolve(best);
      };
    });
    this.stopCurrent(false);
    return p;
  }

  stopCurrent(cancel) {
    const job = this.current;
    if (cancel) job.cancelled = true;
    if (job.stopping) return;
    job.stopping = true;
    job.stopSentAt = performance.now();
    this.send("stop");
  }

  get searching() {
    return !!this.current;
  }

  async pump() {
    if (this.pumping || this.current || !this.next || !this.uciok || this.dead) return;
    this.pumping = true;
    try {
      while (this.next && !this.current && this.uciok) {
        const job = this.next;
        const changes = this.pendingOptions();
        if (changes.length || !this.synced || this.newGamePending) {
          if (this.newGamePending) this.send("ucinewgame");
          this.newGamePending = false;
          for (const [name, v] of changes) {
            this.send(`setoption name ${name} value ${v}`);
            this.sent.set(name, v);
          }
          // The engine reads options at the next go; readyok says it has taken them in.
          if (!(await this.ready())) return;
          this.synced = true;
          continue; // a newer request may have come meanwhile, or more options changed
        }
        this.next = null;
        this.current = job;
        this.send(`position fen ${job.fen}`);
        this.send(`go ${job.go}`);
      }
    } finally {
      this.pumping = false;
    }
  }

  // A ping ("isready") every few seconds: the engine answers it even in the middle of a
  // search, so silence means the worker is stuck or gone.
  startWatchdog() {
    clearInterval(this.watchdog);
    this.pingSentAt = null;
    this.watchdog = setInterval(() => {
      const now = performance.now();
      if (this.pingSentAt !== null) {
        const limit = this.timing.pingTimeout;
        if (now - this.pingSentAt > limit && now - this.lastAnswer > limit)
          this.hung("the engine stopped answering");
        return;
      }
      if (now - this.lastAnswer >= this.timing.pingEvery) {
        this.pingSentAt = now;
        this.ready().then(() => (this.pingSentAt = null));
      }
    }, this.timing.tick);
  }

  // Ends a stuck engine and starts a fresh one; the search it owed is asked again.
  hung(why) {
    clearInterval(this.watchdog);
    this.worker?.terminate();
    this.worker = null;
    this.uciok = false;
    this.synced = false;
    for (const r of this.readyQueue.splice(0)) r(false);
    const now = performance.now();
    this.restartTimes = this.restartTimes.filter((t) => now - t < this.timing.restartWindow);
    const job = this.current;
    this.current = null;
    if (job && !job.cancelled && !job.stopping && !this.next) this.next = job;
    else if (job) job.done(null);
    if (this.restartTimes.length >= this.timing.maxRestarts) {
      this.dead = true;
      this.on.status?.(`${capital(why)} again; reload the page to try once more.`, "error");
      return;
    }
    this.restartTimes.push(now);
    this.stats.restarts++;
    this.on.status?.(`${capital(why)}, so it was restarted.`, "warn");
    this.spawn(this.stats.flavour === "threaded").then(
      () => this.on.ready?.(this),
      () => {}
    );
  }

  quit() {
    clearInterval(this.watchdog);
    this.send("quit");
    this.worker?.terminate();
    this.worker = null;
    this.dead = true;
  }
}

function capital(s) {
  return s.charAt(0).toUpperCase() + s.slice(1);
}
