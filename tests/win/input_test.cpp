// input_test.cpp: the Windows input reader on pipes this program makes itself, as a GUI
// makes them, since a pipe from a Linux program (which is what Wine gives a Windows program
// started from a Linux test) can neither carry a zero-length write nor be in message mode.
// Built with the Windows cross compiler beside src/misc.cpp and run under Wine (or on
// Windows) by tests/uci/test_win_input.py:
//
//   input_test.exe message|anonymous|file
//
// One mode per run, since the reader is started once per process on the standard input it
// finds. Ends with "N passed, M failed"; the exit status is 1 when a check failed.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "misc.h"

namespace {

int Passed = 0, Failed = 0;

void check(bool ok, const std::string& what) {
  (ok ? Passed : Failed)++;
  if (!ok)
    std::printf("FAILED: %s\n", what.c_str());
}

// The next line within a few seconds; "<end>" at the end of the input, "<none>" when
// nothing came (a reader that took a write for the end would give "<end>" too early, one
// that missed the end would give "<none>").
std::string next_line() {
  for (int ms = 0; ms < 5000 && !input_available(); ms++)
    Sleep(1);
  if (!input_available())
    return "<none>";
  std::string line;
  return read_input_line(line) ? line : "<end>";
}

void expect_lines(const std::vector<std::string>& want, const std::string& what) {
  for (size_t i = 0; i < want.size(); i++) {
    std::string got = next_line();
    if (got != want[i]) {
      check(false, what + ": line " + std::to_string(i) + " is \"" + got + "\", not \"" +
                       want[i] + "\"");
      return;
    }
  }
  check(true, what);
}

void write(HANDLE h, const std::string& data) {
  DWORD written = 0;
  BOOL ok = WriteFile(h, data.data(), DWORD(data.size()), &written, nullptr);
  check(ok && written == data.size(), "write of " + std::to_string(data.size()) + " bytes");
}

// Lines: one longer than the reader's buffer, a zero-length write, a CR LF line end, a last
// line without its line end; then the writer closes.
void drive(HANDLE writer, const std::string& mode) {
  write(writer, "uci\n");
  expect_lines({"uci"}, mode + ": a line");

  // Longer than the reader's buffer: in message mode one message read in parts.
  std::string big;
  std::vector<std::string> lines;
  for (int i = 0; i < 1000; i++) {
    lines.push_back("position startpos moves e2e4 " + std::to_string(i));
    big += lines.back() + "\n";
  }
  write(writer, big);
  expect_lines(lines, mode + ": a write of " + std::to_string(big.size()) + " bytes");

  write(writer, "");
  write(writer, "isready\r\n");
  expect_lines({"isready"}, mode + ": a zero-length write is not the end of the input");

  write(writer, "quit");
  CloseHandle(writer);
  expect_lines({"quit", "<end>"}, mode + ": the last line, then the end of the input");
}

} // namespace

int main(int argc, char* argv[]) {
  const std::string mode = argc > 1 ? argv[1] : "";
  HANDLE reader = INVALID_HANDLE_VALUE, writer = INVALID_HANDLE_VALUE;

  if (mode == "message") {
    const std::string name = "\\\\.\\pipe\\varnock-input-test-" +
                             std::to_string(GetCurrentProcessId());
    writer = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_MESSAGE | PIPE_WAIT,
                              1, 1 << 16, 1 << 16, 0, nullptr);
    reader = CreateFileA(name.c_str(), GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0, nullptr,
                         OPEN_EXISTING, 0, nullptr);
    DWORD readMode = PIPE_READMODE_MESSAGE;
    check(writer != INVALID_HANDLE_VALUE && reader != INVALID_HANDLE_VALUE &&
              SetNamedPipeHandleState(reader, &readMode, nullptr, nullptr),
          "a message-mode pipe");
  } else if (mode == "anonymous") {
    check(CreatePipe(&reader, &writer, nullptr, 0), "an anonymous pipe");
  } else if (mode == "file") {
    char dir[MAX_PATH], path[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    GetTempFileNameA(dir, "vni", 0, path);
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(f, "uci\r\nisready\nquit", 17, &written, nullptr);
    CloseHandle(f);
    reader = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    check(reader != INVALID_HANDLE_VALUE, "a file");
  } else {
    std::printf("usage: input_test.exe message|anonymous|file\n");
    return 2;
  }

  if (reader != INVALID_HANDLE_VALUE && SetStdHandle(STD_INPUT_HANDLE, reader)) {
    if (mode == "file")
      expect_lines({"uci", "isready", "quit", "<end>"}, "file: its lines, then its end");
    else
      drive(writer, mode);
  }
  std::printf("%d passed, %d failed\n", Passed, Failed);
  return Failed ? 1 : 0;
}
