// A stand-in for an external encoder program: writes what it was given to its output file, or
// misbehaves on request, so the tests see exactly what a real program would receive.
//
//   test_argv_recorder OUTPUT ARGS...   records to OUTPUT
//   test_argv_recorder SCRIPT -delete   (a VQF script) records to the script's "output = " file
//
// Options anywhere among ARGS: --mode=fail (output lines, exit status 3), --mode=nooutput (exit 0,
// no file), --mode=hang (ignore SIGTERM, read nothing, never end; with a child that does the same),
// --pidfile=PATH (the process numbers, one a line).
//
// The record: "args N\n", then each argument as "<length>:<bytes>\n", then "stdin <length>\n" and
// the bytes read from standard input.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

void WritePid(const std::string& pidFile) {
  if (pidFile.empty()) return;
  std::ofstream(pidFile, std::ios::app) << getpid() << "\n";
}

[[noreturn]] void Hang(const std::string& pidFile) {
  signal(SIGTERM, SIG_IGN);
  if (fork() == 0) {
    WritePid(pidFile);
    for (;;) pause();
  }
  WritePid(pidFile);
  for (;;) pause();
}

std::string ScriptOutput(const std::string& script) {
  std::ifstream in(script);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("output = ", 0) == 0) return line.substr(9);
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode, pidFile;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--mode=", 7) == 0) mode = argv[i] + 7;
    if (std::strncmp(argv[i], "--pidfile=", 10) == 0) pidFile = argv[i] + 10;
  }
  if (mode == "hang") Hang(pidFile);
  WritePid(pidFile);
  if (mode == "fail") {
    for (int i = 0; i < 30; ++i) std::fprintf(stderr, "Encoding frame %d\r", i);
    std::fprintf(stderr, "\nwarning: something odd\nerror: cannot encode this input\n");
    return 3;
  }
  if (mode == "nooutput" || argc < 2) return 0;

  const bool script = argc == 3 && std::strcmp(argv[2], "-delete") == 0;
  const std::string output = script ? ScriptOutput(argv[1]) : argv[1];
  std::ostringstream record;
  record << "args " << argc << "\n";
  for (int i = 0; i < argc; ++i) record << std::strlen(argv[i]) << ":" << argv[i] << "\n";
  if (script) {
    std::ifstream in(argv[1]);
    record << "script\n" << in.rdbuf();
  }
  std::string input;
  char buffer[65536];
  for (ssize_t n; (n = read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) input.append(buffer, size_t(n));
  record << "stdin " << input.size() << "\n" << input;
  std::ofstream out(output, std::ios::binary);
  out << record.str();
  return out ? 0 : 4;
}
