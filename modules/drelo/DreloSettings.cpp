// The library's own section of the settings file: transport, active drive, and every drive with
// its parameter record (as hex). Image drives are listed there by path.
#include <cstdio>
#include <cstring>

#include "DreloState.h"
#include "core/IniFile.h"

namespace drelo {

namespace {

constexpr const char* kSection = "Drelo";

std::string ToHex(const void* data, size_t size) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[p[i] >> 4]);
    out.push_back(digits[p[i] & 15]);
  }
  return out;
}

bool FromHex(const std::string& hex, void* data, size_t size) {
  if (hex.size() != size * 2) return false;
  auto* p = static_cast<uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) {
    unsigned v = 0;
    if (std::sscanf(hex.c_str() + 2 * i, "%2X", &v) != 1) return false;
    p[i] = uint8_t(v);
  }
  return true;
}

std::string Key(const char* format, int i) {
  char buf[48];
  std::snprintf(buf, sizeof buf, format, i);
  return buf;
}

}  // namespace

void LoadSettings(const std::string& iniPath) {
  State& s = S();
  CIniFile ini(iniPath);
  s.transport = ini.GetValue(kSection, "Transport", DR_TRANSPORT_NATIVE);
  const int count = ini.GetValue(kSection, "DriveCount", 0);
  for (int i = 0; i < count; ++i) {
    std::string name = ini.GetValue(kSection, Key("Drive%02d", i), std::string());
    if (name.empty()) continue;
    const bool image = ini.GetValue(kSection, Key("Drive%02dImage", i), 0) != 0;
    Drive* target = nullptr;
    for (Drive& d : s.drives)
      if (d.Name() == name) target = &d;
    if (!target && image) {
      Drive d;
      d.image = true;
      d.params = DefaultParams(name);
      s.drives.push_back(d);
      target = &s.drives.back();
    }
    if (!target) continue;  // a system drive that is gone
    // An image drive's tray is a state of this run only: every run finds it closed, whatever an
    // earlier run (or an older settings file's "DriveNNTrayOpen") left.
    target->trayOpen = false;
    DR_DriveParams params{};
    if (FromHex(ini.GetValue(kSection, Key("Drive%02dParams", i), std::string()), &params, sizeof params)) {
      target->params = params;
      std::snprintf(target->params.DriveName, sizeof target->params.DriveName, "%s", name.c_str());
    }
  }
  const std::string activeName = ini.GetValue(kSection, "ActiveDrive", std::string());
  s.active = s.drives.empty() ? -1 : 0;
  for (size_t i = 0; i < s.drives.size(); ++i)
    if (s.drives[i].Name() == activeName) s.active = int(i);
}

void StoreSettings(DR_SettingWriter writer, void* context) {
  State& s = S();
  int n = 0;
  for (const Drive& d : s.drives) {
    if (d.image && !d.persistent) continue;
    writer(context, kSection, Key("Drive%02d", n).c_str(), d.Name().c_str());
    writer(context, kSection, Key("Drive%02dImage", n).c_str(), d.image ? "1" : "0");
    writer(context, kSection, Key("Drive%02dParams", n).c_str(), ToHex(&d.params, sizeof d.params).c_str());
    ++n;
  }
  writer(context, kSection, "DriveCount", std::to_string(n).c_str());
  writer(context, kSection, "Transport", std::to_string(s.transport).c_str());
  const Drive* active = ActiveDrive();
  if (active && (!active->image || active->persistent))
    writer(context, kSection, "ActiveDrive", active->Name().c_str());
}

}  // namespace drelo
