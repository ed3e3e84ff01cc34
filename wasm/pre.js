// The engine's surroundings in JavaScript, put before the code Emscripten generates for both
// builds (varnock.js with threads, varnock-single.js without). The same script is
//   - a Web Worker: each message in is one command line, each message out one output line;
//   - under Node (node varnock.js), a console engine on standard input and output;
//   - inside the threaded build, each of its threads' workers, which need none of this.
// The input goes to the engine's queue (varnock_push_input in src/misc.cpp); the output is
// what the engine writes to standard output and standard error, a line at a time.
(function () {
  if (Module["ENVIRONMENT_IS_PTHREAD"]) return;

  var isNode = typeof process == "object" && typeof process.versions == "object" &&
               typeof process.versions.node == "string";

  // Input that arrives before the WebAssembly is running waits here, in order.
  var pending = [];
  var running = false;
  var ended = false;
  var exited = false;
  // The single-thread build's engine, while it waits for a line (see wait_for_input).
  var waiter = null;

  function deliver(text) {
    var size = lengthBytesUTF8(text) + 1;
    var ptr = _malloc(size);
    stringToUTF8(text, ptr, size);
    _varnock_push_input(ptr);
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
    process.stdin.setEncoding("utf8");
    process.stdin.on("data", push);
    process.stdin.on("end", end);
    process.stdin.on("error", end);
  } else if (typeof importScripts == "function") {
    Module["print"] = function (line) { postMessage(line); };
    Module["printErr"] = function (line) { postMessage(line); };
    self.onmessage = function (e) { push(String(e.data) + "\n"); };
  }
})();
