// The engine's surroundings in JavaScript, put before the code Emscripten generates for both
// builds (varnock.js with threads, varnock-single.js without). The same script is
//   - a Web Worker: each message in is one command line, each message out one output line;
//   - under Node (node varnock.js), a console engine on standard input and output;
//   - inside the threaded build, each of its threads' workers, which need none of this.
// The input goes to the engine's queue (varnock_push_input in src/misc.cpp); the output is
// what the engine writes to standard output and standard error, a line at a time.
(function () {
  var isNode = typeof process == "object" && typeof process.versions == "object" &&
               typeof process.versions.node == "string";

  // The processors to offer threads for (the default of Threads, and the workers started
  // before the engine): what the page reports, or under Node those this process may run
  // on, as a console engine counts them.
  Module["varnockCpuCount"] = function () {
    if (isNode) {
      var os = require("os");
      return os.availableParallelism ? os.availableParallelism() : os.cpus().length;
    }
    return (typeof navigator == "object" && navigator.hardwareConcurrency) || 1;
  };

  if (Module["ENVIRONMENT_IS_PTHREAD"]) return;

  // The threaded build's workers made before main starts: main's, and one for each thread
  // that the default of Threads uses beside it.
  Module["varnockPoolSize"] = Math.min(32, Module["varnockCpuCount"]());

  // Input that arrives before the WebAssembly is running waits here, in order.
  var pending = [];
  var running = false;
  var ended = false;
  var exited = false;
  // The single-thread build's engine, while it waits for a line (see wait_for_input).
  var waiter = null;

  // A text (a page's message) goes in as UTF-8, a Buffer (Node's standard input) byte for
  // byte.
  function deliver(data) {
    var size = typeof data == "string" ? lengthBytesUTF8(data) : data.length;
    var ptr = _malloc(size + 1);
    if (typeof data == "string") stringToUTF8(data, ptr, size + 1);
    else HEAPU8.set(data, ptr);
    _varnock_push_input(ptr, size);
    _free(ptr);
  }

  function wake() {
    if (waiter) {
      var w = waiter;
      waiter = null;
      w();
    }
  }

  function push(text) {
    if (exited || ended) return;
    if (!running) pending.push(text);
    else deliver(text);
    wake();
  }

  function end() {
    if (exited || ended) return;
    ended = true;
    if (running) _varnock_end_input();
    wake();
  }

  Module["onRuntimeInitialized"] = function () {
    running = true;
    pending.forEach(deliver);
    pending = [];
    if (ended) _varnock_end_input();
  };

  Module["onExit"] = function () { exited = true; };

  // The single-thread build's main returns from its first wait for input at once (Asyncify
  // unwinds it); it ends for good later, and the program with it.
  Module["postRun"] = [function () {
    if (typeof Asyncify == "object" && Asyncify.currData) {
      Asyncify.whenDone().then(function (status) {
        try { exit(status); } catch (e) { if (!(e instanceof ExitStatus)) throw e; }
      });
    }
  }];

  Module["varnockInputWait"] = function () {
    return new Promise(function (resolve) { waiter = resolve; });
  };

  // One turn of the event loop, without the 4 ms that nested timers are held to.
  if (isNode) {
    Module["varnockYield"] = function () {
      return new Promise(function (resolve) { setImmediate(resolve); });
    };
  } else if (typeof MessageChannel == "function") {
    var channel = new MessageChannel();
    var turns = [];
    channel.port1.onmessage = function () { turns.shift()(); };
    Module["varnockYield"] = function () {
      return new Promise(function (resolve) {
        turns.push(resolve);
        channel.port2.postMessage(0);
      });
    };
  } else {
    Module["varnockYield"] = function () {
      return new Promise(function (resolve) { setTimeout(resolve, 0); });
    };
  }

  if (isNode) {
    // The .wasm beside this script, read from the file system: Node's fetch takes no path.
    var path = require("path");
    var file = __filename.replace(/\.js$/, ".wasm");
    Module["wasmBinary"] = require("fs").readFileSync(file);
    Module["locateFile"] = function (name) { return path.join(__dirname, name); };
    // The engine's lines go out byte for byte, as it wrote them, and straight to the
    // descriptors, which stay blocking: Node's own streams may hold back what a full pipe
    // does not take yet, and lose it when the program ends.
    var fs = require("fs");
    var write = function (fd, bytes) {
      var data = Buffer.from(bytes);
      for (var done = 0; done < data.length;) {
        try {
          done += fs.writeSync(fd, data, done, data.length - done);
        } catch (e) {
          if (e.code != "EAGAIN") throw e;
        }
      }
    };
    var lineWriter = function (fd) {
      return {
        put_char: function (tty, c) {
          if (c === null) c = 10;
          tty.output.push(c);
          if (c == 10) {
            write(fd, tty.output);
            tty.output = [];
          }
        },
        flush: function (tty) {
          if (tty.output && tty.output.length) write(fd, tty.output);
          tty.output = [];
        }
      };
    };
    Module["preRun"] = [function () {
      // The host's files under their own names, as a console program sees them (a book, a
      // search log, a FEN file for bench): every top-level directory mounted where it is,
      // but /dev and /proc, which stay Emscripten's (they carry the standard streams).
      fs.readdirSync("/").forEach(function (name) {
        var dir = "/" + name;
        if (name == "dev" || name == "proc") return;
        try {
          if (!fs.statSync(dir).isDirectory()) return;
        } catch (e) {
          return;
        }
        if (!FS.analyzePath(dir).exists) FS.mkdir(dir);
        FS.mount(NODEFS, { root: dir }, dir);
      });
      FS.chdir(process.cwd());
      var out = lineWriter(1), err = lineWriter(2);
      TTY.default_tty_ops.put_char = out.put_char;
      TTY.default_tty_ops.flush = out.flush;
      TTY.default_tty1_ops.put_char = err.put_char;
      TTY.default_tty1_ops.flush = err.flush;
    }];
    process.stdin.on("data", push);
    process.stdin.on("end", end);
    process.stdin.on("error", end);
  } else if (typeof importScripts == "function") {
    Module["print"] = function (line) { postMessage(line); };
    Module["printErr"] = function (line) { postMessage(line); };
    self.onmessage = function (e) { push(String(e.data) + "\n"); };
    // When the engine has ended ("quit") the worker closes, as a console engine's process
    // ends, instead of throwing at the page. Emscripten also comes here each time main
    // hands the event loop its turn (the single-thread build's waits), with the engine
    // still running: that throw is its own way back to the event loop, and stays.
    Module["quit"] = function (status, toThrow) {
      if (!exited) throw toThrow;
      close();
    };
  }
})();
