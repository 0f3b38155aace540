// A double of the CD reading library with the same DR_* interface. Each drive is a script file,
// added with DR_AddImageDrive or named by $PLYM_DRELO_SCRIPT at start-up. Script lines:
//
//   track NUMBER audio|data START   one TOC entry (in order; any start, any number)
//   leadout START                   the lead-out entry
//   count N                         report N tracks regardless of the entries (missing ones read as zero)
//   cdtext HEX...                   raw CD-Text bytes (header included); lines append
//   samples ramp|silence|noise      sample generator (default ramp: 16-bit word w of the disc holds
//                                   w & 0xFFFF; noise: ScriptNoiseWord(w) below)
//   readoffset N                    the drive's read offset in samples: a read of sector S delivers
//                                   the disc's audio from sample S * 588 - N on (a positive offset
//                                   delivers audio from earlier on the disc). The start and end
//                                   offsets of the drive record move the range read, as in the real
//                                   library; audio before the disc's start or past its lead-out is
//                                   silence
//   readerror SECTOR                reading that sector fails (DR_ReadChunk returns 1)
//   jitter SECTOR                   the chunk holding that sector reports a jitter error (status 3)
//   unstable SECTOR                 that sector's audio differs on every read of a range (jitter
//                                   the library did not notice)
//   pullout SECTOR                  reading that sector opens the tray (the disc is pulled out)
//   nodisc                          the drive has no medium
//   systemdrive                     the drive passes for a system drive (not an image drive)
//   jittery SECTOR                  without jitter correction or secure reading, the chunk holding
//                                   that sector comes one stereo frame late; with them it reads right
//   readmethod M fail|silence|swapped [atapi=A] [enable=E] [density=D]
//                                   with drive type 19 ("Custom") and drive-table read method M
//                                   (and the fields named), reads fail, deliver silence, or deliver
//                                   byte-swapped samples
//   player SECTORS_PER_SECOND       a system drive with its own audio player that plays at this
//                                   speed (75 is real time); other drives count as image drives
//   slowread MS                     every read of a chunk takes MS milliseconds
//   slowpoll MS                     every question whether a disc is loaded takes MS milliseconds
//   # comment
//
// Opening the tray (DR_Eject) while a range is read makes the following reads fail, as a drive
// whose disc is pulled out does.
//
// $PLYM_DRELO_STARTUP=N makes DR_Startup return status N until the native transport is chosen.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Drelo.h"
#include "DreloScriptAudio.h"

namespace {

// The caller's abort word: another thread of the caller sets it while a read runs, atomically.
bool AbortRequested(volatile int32_t* flag) {
  return flag && __atomic_load_n(const_cast<int32_t*>(flag), __ATOMIC_RELAXED) != 0;
}

struct Script {
  std::string path;
  std::vector<DR_TocEntryData> toc;
  int count = -1;
  std::vector<uint8_t> cdtext;
  bool silence = false, noise = false;
  int readOffset = 0;  // samples
  std::set<int32_t> readErrors, jitter, unstable, pullOut;
  std::set<int32_t> jittery;
  bool systemDrive = false;
  struct MethodRule {
    int method, atapi = -1, enable = -1, density = -1;
    std::string result;
  };
  std::vector<MethodRule> methodRules;
  bool noDisc = false;
  bool trayOpen = false;
  int playerSpeed = 0;  // sectors per second of the drive's own player; 0: none (an image drive)
  int slowReadMs = 0, slowPollMs = 0;
  DR_DriveParams params{};
};

// The analog player of a "player" drive: the position follows the clock.
struct Player {
  using Clock = std::chrono::steady_clock;
  int32_t first = 0, last = 0;
  Clock::time_point started;
  Clock::duration pausedFor{};
  Clock::time_point pausedAt;
  bool paused = false;
  int32_t Played(int speed) const {
    const auto now = paused ? pausedAt : Clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - started - pausedFor).count();
    return int32_t(std::min<long long>(ms * speed / 1000, last - first + 1));
  }
};

struct State {
  std::vector<Script> drives;
  int active = -1;
  bool tocLoaded = false;
  // Extraction.
  bool reading = false;
  int32_t next = 0, last = 0, first = 0;
  int64_t byteBegin = 0, bytePos = 0, byteEnd = 0;  // in the drive's coordinates, start and end offsets applied
  int32_t progress = 0, peak = 0, jitterErrors = 0;
  int32_t jitterFirst = -1, jitterLast = -1;
  uint16_t reads = 0;  // ranges begun: what an unstable sector's audio varies with
  bool playing = false;
  Player player;
} g;
int g_transport = DR_TRANSPORT_NATIVE;
std::string g_lastError;

// The library's section of the settings file as DR_StoreSettings wrote it: the transport, and the
// start and end offsets of each drive ("DriveNN" = script path, "DriveNNOffsets" = "START END"), so
// that an offset stored by one run reads the next run's audio.
std::map<std::string, std::string> g_stored;

void ReadStoredSettings(const char* iniPath) {
  g_stored.clear();
  std::ifstream in(iniPath ? iniPath : "");
  bool inSection = false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') inSection = line.rfind("[DreloScript]", 0) == 0;
    else if (const size_t eq = line.find('='); inSection && eq != std::string::npos)
      g_stored[line.substr(0, eq)] = line.substr(eq + 1);
  }
}

int StoredTransport() {
  auto it = g_stored.find("Transport");
  return it == g_stored.end() ? -1 : std::atoi(it->second.c_str());
}

void ApplyStoredOffsets(Script& s) {
  for (int i = 0; i < 100; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "Drive%02d", i);
    auto name = g_stored.find(key);
    if (name == g_stored.end()) return;
    if (name->second != s.path) continue;
    std::istringstream words(g_stored[std::string(key) + "Offsets"]);
    words >> s.params.nStartOffset >> s.params.nEndOffset;
    return;
  }
}

bool LoadScript(const std::string& path, Script& s) {
  std::ifstream in(path);
  if (!in) return false;
  s.path = path;
  std::snprintf(s.params.DriveName, sizeof s.params.DriveName, "%s", path.c_str());
  s.params.nSectorsPerRead = 26;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string cmd;
    if (!(words >> cmd) || cmd[0] == '#') continue;
    if (cmd == "track") {
      int number = 0;
      std::string kind;
      long long start = 0;
      words >> number >> kind >> start;
      DR_TocEntryData e{};
      e.btTrack = uint8_t(number);
      e.btFlags = kind == "data" ? DR_TOC_FLAG_DATA : 0;
      e.dwStartSector = uint32_t(start);
      s.toc.push_back(e);
    } else if (cmd == "leadout") {
      long long start = 0;
      words >> start;
      DR_TocEntryData e{};
      e.btTrack = DR_TOC_LEADOUT;
      e.dwStartSector = uint32_t(start);
      s.toc.push_back(e);
    } else if (cmd == "count") {
      words >> s.count;
    } else if (cmd == "cdtext") {
      std::string hex;
      while (words >> hex)
        for (size_t i = 0; i + 1 < hex.size(); i += 2) s.cdtext.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    } else if (cmd == "samples") {
      std::string kind;
      words >> kind;
      s.silence = kind == "silence";
      s.noise = kind == "noise";
    } else if (cmd == "readoffset") {
      words >> s.readOffset;
    } else if (cmd == "readerror") {
      int32_t sector;
      if (words >> sector) s.readErrors.insert(sector);
    } else if (cmd == "jitter") {
      int32_t sector;
      if (words >> sector) s.jitter.insert(sector);
    } else if (cmd == "unstable") {
      int32_t sector;
      if (words >> sector) s.unstable.insert(sector);
    } else if (cmd == "systemdrive") {
      s.systemDrive = true;
    } else if (cmd == "jittery") {
      int32_t sector;
      if (words >> sector) s.jittery.insert(sector);
    } else if (cmd == "readmethod") {
      Script::MethodRule rule{};
      words >> rule.method >> rule.result;
      for (std::string q; words >> q;) {
        const size_t eq = q.find('=');
        if (eq == std::string::npos) continue;
        const int v = std::atoi(q.c_str() + eq + 1);
        const std::string name = q.substr(0, eq);
        (name == "atapi" ? rule.atapi : name == "enable" ? rule.enable : rule.density) = v;
      }
      s.methodRules.push_back(rule);
    } else if (cmd == "pullout") {
      int32_t sector;
      if (words >> sector) s.pullOut.insert(sector);
    } else if (cmd == "nodisc") {
      s.noDisc = true;
    } else if (cmd == "player") {
      words >> s.playerSpeed;
    } else if (cmd == "slowread") {
      words >> s.slowReadMs;
    } else if (cmd == "slowpoll") {
      words >> s.slowPollMs;
    }
  }
  return true;
}

Script* Active() { return g.active >= 0 && g.active < int(g.drives.size()) ? &g.drives[size_t(g.active)] : nullptr; }
bool HasDisc() {
  Script* s = Active();
  return s && !s->noDisc && !s->trayOpen;
}

bool HitsAny(const std::set<int32_t>& set, int32_t first, int32_t last) {
  auto it = set.lower_bound(first);
  return it != set.end() && *it <= last;
}

// What the script says reads with the active drive table do: "", "fail", "silence" or "swapped".
std::string MethodResult(const Script& s) {
  const int32_t* t = s.params.DriveTable;
  if (t[0] != 19) return {};
  for (const Script::MethodRule& r : s.methodRules)
    if (r.method == t[1] && (r.atapi < 0 || r.atapi == t[6]) && (r.enable < 0 || r.enable == t[4]) &&
        (r.density < 0 || r.density == t[5]))
      return r.result;
  return {};
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// 16-bit words on the disc up to its lead-out, or -1 when the script has no lead-out entry.
int64_t LeadOutWords(const Script& s) {
  for (const DR_TocEntryData& e : s.toc)
    if (e.btTrack == DR_TOC_LEADOUT) return int64_t(e.dwStartSector) * (DR_SECTOR_BYTES / 2);
  return -1;
}

}  // namespace

extern "C" {


int32_t DR_Startup(const char* iniPath) {
  g = State{};
  ReadStoredSettings(iniPath);
  const int stored = StoredTransport();
  g_transport = stored >= 0 ? stored : std::getenv("PLYM_DRELO_STARTUP") ? DR_TRANSPORT_ASPI : DR_TRANSPORT_NATIVE;
  if (const char* status = std::getenv("PLYM_DRELO_STARTUP"); status && g_transport != DR_TRANSPORT_NATIVE)
    return std::atoi(status);
  if (const char* env = std::getenv("PLYM_DRELO_SCRIPT"); env && *env) {
    Script s;
    if (LoadScript(env, s)) {
      ApplyStoredOffsets(s);
      g.drives.push_back(s);
      g.active = 0;
    }
  }
  return DR_OK;
}

void DR_Shutdown(void) { g = State{}; }
int32_t DR_StoreSettings(DR_SettingWriter writer, void* context) {
  if (!writer) return DR_OK;
  writer(context, "DreloScript", "Transport", std::to_string(g_transport).c_str());
  for (size_t i = 0; i < g.drives.size(); ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "Drive%02zu", i);
    const DR_DriveParams& p = g.drives[i].params;
    writer(context, "DreloScript", key, g.drives[i].path.c_str());
    writer(context, "DreloScript", (std::string(key) + "Offsets").c_str(),
           (std::to_string(p.nStartOffset) + " " + std::to_string(p.nEndOffset)).c_str());
  }
  return DR_OK;
}
void DR_SetLogHandler(DR_LogHandler, void*) {}
int32_t DR_DriveCount(void) { return int32_t(g.drives.size()); }
int32_t DR_SelectDrive(int32_t index) {
  if (index < 0 || index >= int32_t(g.drives.size())) return DR_ERROR;
  g.active = index;
  g.tocLoaded = false;
  return DR_OK;
}
int32_t DR_CurrentDrive(void) { return g.active; }

int32_t DR_AddImageDrive(const char* path, int32_t) {
  if (!path) return -1;
  for (size_t i = 0; i < g.drives.size(); ++i)
    if (g.drives[i].path == path) return int32_t(i);
  Script s;
  if (!LoadScript(path, s)) return -1;
  ApplyStoredOffsets(s);
  g.drives.push_back(s);
  if (g.active < 0) g.active = 0;
  return int32_t(g.drives.size()) - 1;
}

int32_t DR_RemoveImageDrive(int32_t index) {
  if (index < 0 || index >= int32_t(g.drives.size())) return DR_ERROR;
  g.drives.erase(g.drives.begin() + index);
  if (g.active >= int(g.drives.size())) g.active = int(g.drives.size()) - 1;
  return DR_OK;
}
int32_t DR_IsImageDrive(int32_t index) {
  return index >= 0 && index < int32_t(g.drives.size()) && !g.drives[size_t(index)].systemDrive &&
                 g.drives[size_t(index)].playerSpeed == 0
             ? 1
             : 0;
}

int32_t DR_GetDriveParams(DR_DriveParams* p) {
  if (!Active() || !p) return DR_ERROR;
  *p = Active()->params;
  return DR_OK;
}
int32_t DR_SetDriveParams(const DR_DriveParams* p) {
  if (!Active() || !p) return DR_ERROR;
  Active()->params = *p;
  return DR_OK;
}
int32_t DR_GetDriveKind(void) { return Active() ? Active()->params.DriveTable[0] : 0; }
int32_t DR_SetDriveKind(int32_t kind) {
  if (!Active()) return DR_ERROR;
  Active()->params.DriveTable[0] = kind;
  return DR_OK;
}
int32_t DR_GetTransport(void) { return g_transport; }
int32_t DR_SetTransport(int32_t t) {
  g_transport = t;
  return DR_OK;
}
int32_t DR_DriveInfoText(char* buffer, int32_t size) {
  if (!Active() || !buffer || size <= 0) return DR_ERROR;
  std::snprintf(buffer, size_t(size), "Script %s", Active()->path.c_str());
  return DR_OK;
}

int32_t DR_LoadToc(void) {
  g.tocLoaded = HasDisc() && !Active()->toc.empty();
  return g.tocLoaded ? DR_OK : DR_ERROR;
}
int32_t DR_TocTrackCount(void) {
  if (!g.tocLoaded) return 0;
  return Active()->count >= 0 ? Active()->count : int32_t(Active()->toc.size()) - 1;
}
int32_t DR_TocEntry(int32_t index, DR_TocEntryData* e) {
  if (!g.tocLoaded || !e || index < 0) return DR_ERROR;
  const auto& toc = Active()->toc;
  *e = index < int32_t(toc.size()) ? toc[size_t(index)] : DR_TocEntryData{};
  return DR_OK;
}
int32_t DR_LoadCDText(uint8_t* buffer, int32_t size, int32_t* length) {
  if (length) *length = 0;
  if (!HasDisc() || Active()->cdtext.empty() || !buffer) return DR_ERROR;
  const auto& t = Active()->cdtext;
  size_t n = std::min(t.size(), size_t(std::max(size, 0)));
  std::memcpy(buffer, t.data(), n);
  if (length) *length = int32_t(n);
  return DR_OK;
}

static void SlowPoll() {
  if (Active() && Active()->slowPollMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(Active()->slowPollMs));
}
int32_t DR_UnitReady(void) {
  SlowPoll();
  return HasDisc() ? 1 : 0;
}
int32_t DR_IsMediaLoaded(int32_t* state) {
  SlowPoll();
  if (state) *state = HasDisc() ? 0 : 1;
  return Active() ? DR_OK : DR_ERROR;
}
int32_t DR_Eject(int32_t open) {
  if (!Active()) return DR_ERROR;
  Active()->trayOpen = open != 0;
  g.tocLoaded = false;
  return DR_OK;
}
int32_t DR_LockTray(int32_t) { return Active() ? DR_OK : DR_ERROR; }

int32_t DR_BeginRead(int32_t first, int32_t last, int32_t* bufferBytes) {
  if (!HasDisc()) {
    g_lastError = "the drive has no disc";
    return DR_ERROR;
  }
  if (first < 0 || last < first) return DR_ERROR;
  if (MethodResult(*Active()) == "fail") {
    g_lastError = "the drive refuses read method " + std::to_string(Active()->params.DriveTable[1]);
    return DR_ERROR;
  }
  const DR_DriveParams& p = Active()->params;
  const int64_t byteBegin = int64_t(first) * DR_SECTOR_BYTES + int64_t(p.nStartOffset) * 4;
  const int64_t byteEnd = (int64_t(last) + 1) * DR_SECTOR_BYTES + int64_t(p.nEndOffset) * 4;
  if (byteEnd <= byteBegin) {
    g_lastError = "the read offsets leave nothing to read";
    return DR_ERROR;
  }
  g.reading = true;
  ++g.reads;
  g.first = first;
  g.next = first;
  g.last = last;
  g.byteBegin = g.bytePos = byteBegin;
  g.byteEnd = byteEnd;
  g.progress = g.peak = g.jitterErrors = 0;
  g.jitterFirst = g.jitterLast = -1;
  if (bufferBytes) *bufferBytes = std::max(1, Active()->params.nSectorsPerRead) * DR_SECTOR_BYTES;
  return DR_OK;
}

int32_t DR_LastError(char* buffer, int32_t size) {
  if (buffer && size > 0) std::snprintf(buffer, size_t(size), "%s", g_lastError.c_str());
  return int32_t(g_lastError.size());
}

int32_t DR_ReadChunk(uint8_t* buffer, int32_t* bytes, volatile int32_t* abortFlag) {
  if (bytes) *bytes = 0;
  if (!g.reading || !buffer) return DR_READ_ERROR;
  if (AbortRequested(abortFlag) || g.bytePos >= g.byteEnd) return DR_READ_DONE;
  Script& s = *Active();
  if (s.slowReadMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(s.slowReadMs));
  const int64_t want = std::min<int64_t>(int64_t(std::max(1, s.params.nSectorsPerRead)) * DR_SECTOR_BYTES,
                                         g.byteEnd - g.bytePos);
  // The sectors the drive is asked for (its own coordinates).
  const int32_t chunkFirst = int32_t(FloorDiv(g.bytePos, DR_SECTOR_BYTES));
  const int32_t chunkLast = int32_t(FloorDiv(g.bytePos + want - 1, DR_SECTOR_BYTES));
  if (HitsAny(s.pullOut, chunkFirst, chunkLast)) {
    s.trayOpen = true;
    g.tocLoaded = false;
  }
  if (!HasDisc()) {
    g_lastError = "the drive has no disc (sector " + std::to_string(chunkFirst) + ")";
    return DR_READ_ERROR;
  }
  if (HitsAny(s.readErrors, chunkFirst, chunkLast)) {
    g_lastError = "unrecoverable read error in sectors " + std::to_string(chunkFirst) + " to " + std::to_string(chunkLast);
    return DR_READ_ERROR;
  }
  const std::string method = MethodResult(s);
  // A drive without jitter correction may start a read a little late.
  const bool late = HitsAny(s.jittery, chunkFirst, chunkLast) && !s.params.bJitterCorrection && !s.params.bSecureReading;
  const int64_t discWords = LeadOutWords(s);
  const int64_t firstWord = g.bytePos / 2 - int64_t(s.readOffset) * 2 + (late ? 2 : 0);
  for (int64_t k = 0; k < want / 2; ++k) {
    const int64_t word = firstWord + k;
    const bool onDisc = word >= 0 && (discWords < 0 || word < discWords);
    uint16_t v = !onDisc || s.silence || method == "silence" ? 0
                 : s.noise                                    ? ScriptNoiseWord(uint32_t(word))
                                                              : uint16_t(word & 0xFFFF);
    if (method == "swapped") v = uint16_t(v << 8 | v >> 8);
    if (s.unstable.count(int32_t(FloorDiv(g.bytePos + 2 * k, DR_SECTOR_BYTES)))) v ^= g.reads;
    buffer[2 * k] = uint8_t(v & 0xFF);
    buffer[2 * k + 1] = uint8_t(v >> 8);
    const int32_t mag = std::abs(int32_t(int16_t(v)));
    g.peak = std::max(g.peak, mag);
  }
  if (bytes) *bytes = int32_t(want);
  const bool jitter = HitsAny(s.jitter, chunkFirst, chunkLast);
  if (jitter) {
    ++g.jitterErrors;
    g.jitterFirst = chunkFirst;
    g.jitterLast = chunkLast;
  }
  g.bytePos += want;
  g.next = chunkLast + 1;
  g.progress = int32_t((g.bytePos - g.byteBegin) * 100 / (g.byteEnd - g.byteBegin));
  return jitter ? DR_READ_JITTER : DR_READ_DATA;
}

int32_t DR_EndRead(void) {
  g.reading = false;
  return DR_OK;
}
int32_t DR_ReadProgress(void) { return g.progress; }
int32_t DR_PeakLevel(void) { return g.peak; }
int32_t DR_JitterErrorCount(void) { return g.jitterErrors; }
int32_t DR_JitterGauge(void) { return 50; }
int32_t DR_LastJitterRange(int32_t* first, int32_t* last) {
  if (g.jitterFirst < 0) return DR_ERROR;
  if (first) *first = g.jitterFirst;
  if (last) *last = g.jitterLast;
  return DR_OK;
}

int32_t DR_PlaySectors(int32_t first, int32_t last) {
  if (!HasDisc() || last < first) return DR_ERROR;
  g.playing = true;
  g.player = Player{};
  g.player.first = first;
  g.player.last = last;
  g.player.started = Player::Clock::now();
  return DR_OK;
}
int32_t DR_StopPlay(void) {
  g.playing = false;
  return DR_OK;
}
int32_t DR_PausePlay(int32_t pause) {
  if (!g.playing) return DR_ERROR;
  Player& p = g.player;
  if (pause && !p.paused) p.pausedAt = Player::Clock::now();
  if (!pause && p.paused) p.pausedFor += Player::Clock::now() - p.pausedAt;
  p.paused = pause != 0;
  return DR_OK;
}
int32_t DR_PlayPosition(int32_t* sectors, int32_t* absolute) {
  const int speed = Active() ? Active()->playerSpeed : 0;
  const int32_t played = g.playing && speed ? g.player.Played(speed) : 0;
  if (sectors) *sectors = played;
  if (absolute) *absolute = g.player.first + played;
  return DR_OK;
}
int32_t DR_PlayStatus(void) {
  if (!g.playing || !HasDisc()) return DR_PLAY_NONE;
  const int speed = Active()->playerSpeed;
  if (!speed) return 17;
  if (g.player.paused) return 0x12;
  return g.player.Played(speed) > g.player.last - g.player.first ? DR_PLAY_COMPLETED : 0x11;
}

}  // extern "C"
