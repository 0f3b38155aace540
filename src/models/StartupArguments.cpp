/*
 * Turns the argument list into StartupArguments in a single pass, with nothing stored outside the
 * returned value. Each argument is either a switch, the desktop's name for an audio CD, or a file.
 * A switch may carry its value after '=' or take the next argument. JoinedFiles and
 * SplitJoinedFiles convert the file list to and from one "?"-separated string.
 */
#include "models/StartupArguments.h"

namespace {

// Only ASCII a-z are changed; other bytes, such as UTF-8 sequences, pass through as they are.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// This lets "/play" count as a switch while "/home/user/a.flac" stays a file name.
bool IsWordSwitch(const std::string& name) {
  const std::string u = Upper(name);
  return u == "PLAY" || u == "AUTORIP" || u == "ADD" || u == "REGISTER";
}

}  // namespace

std::string AudioCdDevice(const std::string& arg) {
  // "cdda://sr0" (a URI) or ".../gvfs/cdda:host=sr0" (its mounted form).
  std::string host;
  if (arg.rfind("cdda://", 0) == 0) host = arg.substr(7);
  else if (size_t at = arg.find("/gvfs/cdda:host="); at != std::string::npos) host = arg.substr(at + 16);
  while (!host.empty() && host.back() == '/') host.pop_back();
  if (host.empty() || host.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos) return {};
  return "/dev/" + host;
}

std::string StartupArguments::JoinedFiles() const {
  // An empty list gives "".
  std::string joined;
  for (const std::string& f : files) {
    if (!joined.empty()) joined += '?';
    joined += f;
  }
  return joined;
}

StartupArguments ParseStartupArguments(const std::vector<std::string>& args) {
  StartupArguments a;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    std::string name;
    // A lone "-" is a file, while "--" becomes a switch named "-" and lands in `ignored`.
    if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
      name = arg.substr(2);
    } else if (arg.size() > 1 && arg[0] == '-') {
      name = arg.substr(1);
    } else if (arg.size() > 1 && arg[0] == '/' && IsWordSwitch(arg.substr(1))) {
      name = arg.substr(1);
    } else if (std::string device = AudioCdDevice(arg); !device.empty()) {
      // Only the first CD name is used, and a --drive switch wins in either order: given earlier,
      // it fills drive so this is skipped; given later, it replaces it.
      if (a.drive.empty()) a.drive = device;  // the desktop offers the program for an audio CD
      continue;
    } else {
      a.files.push_back(arg);
      continue;
    }
    std::string value;
    // The value is split at the first '=', so "--home=/a=b" gives home "/a=b".
    const size_t eq = name.find('=');
    if (eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const std::string u = Upper(name);
    // Without '=', the next argument is taken even if it looks like a switch; at the last argument
    // the field is left unchanged.
    auto takeValue = [&](std::string& out) {
      if (eq != std::string::npos) out = value;
      else if (i + 1 < args.size()) out = args[++i];
    };
    // The four word switches match in any case and drop any "=value". home, drive, help, h and
    // version match only in lower case, so "--HOME" goes to `ignored`. REGISTER is accepted and
    // does nothing.
    if (u == "PLAY") a.play = true;
    else if (u == "AUTORIP") a.autoRip = true;
    else if (u == "ADD") a.add = true;
    else if (u == "REGISTER") continue;
    else if (name == "home") takeValue(a.home);
    else if (name == "drive") takeValue(a.drive);
    else if (name == "help" || name == "h") a.help = true;
    else if (name == "version") a.version = true;
    else a.ignored.push_back(arg);
  }
  return a;
}

std::vector<std::string> SplitJoinedFiles(const std::string& joined) {
  std::vector<std::string> files;
  size_t start = 0;
  while (start <= joined.size()) {
    size_t q = joined.find('?', start);
    if (q == std::string::npos) q = joined.size();
    if (q > start) files.push_back(joined.substr(start, q - start));
    start = q + 1;
  }
  return files;
}

const char* StartupUsage() {
  // A string literal, so the returned pointer stays valid for the whole run.
  return "Usage: plym-ripper [--home DIR] [--drive N|PATH] [-autorip] [FILE...]\n"
         "       plym-ripper -play [-add] [FILE...]\n"
         "       plym-ripper --help | --version\n\n"
         "  --home DIR      keep settings, data and rips in DIR alone (portable; like PLYM_HOME)\n"
         "  --drive N|PATH  the drive to use: its index, or a disc image file (.cue, .toc, .nrg)\n"
         "  -autorip        rip a disc as soon as it has been read\n"
         "  -play           start the media player; with -add, a running player takes the files\n"
         "Switches also take the forms --name and /NAME (PLAY, AUTORIP, ADD, REGISTER).\n"
         "Files given to a running program are handed to it, and this process ends.\n";
}
