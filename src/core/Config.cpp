/*
 * Loads and saves the program's settings through one CIniFile, driven by a table that maps each
 * section and key to an int or string member of CConfig. Load flushes pending changes, takes the
 * folders again and copies each stored value over its member's default, then fills in empty
 * folders, the proxy password and the CDDB server list. Save walks the same table back, stores
 * folders inside the program directory as relative paths, flushes, and copies the written file to
 * the current profile. A profile is a whole copy of the settings file, NAME.prf.ini in the
 * settings folder. The proxy password is stored as a scrambled list of integers.
 */
#include "core/Config.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <variant>

#include "core/AtomicFile.h"
#include "core/Language.h"
#include "core/NamedLock.h"
#include "core/Paths.h"
#include "core/Trace.h"

namespace {

// The key table, in its order: section, key, member.
struct KeyEntry {
  // Section and key as they appear in the file; the table order is the order Save writes them in.
  const char* section;
  const char* key;
  // A pointer to the member, so Load and Save can read and write any table key through `this->*`.
  std::variant<int CConfig::*, std::string CConfig::*> member;
};

// #name turns the member name into the key text, so each key is spelled exactly like its member;
// both macros are the same, and the variant picks int or string from the member pointer's type.
#define INT_KEY(sec, name) KeyEntry{sec, #name, &CConfig::name}
#define TEXT_KEY(sec, name) KeyEntry{sec, #name, &CConfig::name}
const KeyEntry kKeys[] = {
    TEXT_KEY("General", MP3OutputDir), TEXT_KEY("General", CnvOutputDir),
    TEXT_KEY("General", RecOutputDir), TEXT_KEY("General", MP3InputDir),
    TEXT_KEY("General", WAVInputDir), TEXT_KEY("General", PlayDir), TEXT_KEY("General", TempDir),
    INT_KEY("General", bNormTrack), INT_KEY("General", OutputRiffWavaFile),
    INT_KEY("General", RetainWavFile), INT_KEY("General", DeleteWAVAfterConversion),
    INT_KEY("General", WinEncoder), INT_KEY("General", M3UPlayList), INT_KEY("General", PLSPlayList),
    TEXT_KEY("General", FileFormatString), TEXT_KEY("General", PlsFileFormatString),
    INT_KEY("General", SplitTrackName), INT_KEY("General", SplitTrackChar), TEXT_KEY("General", RILC),
    INT_KEY("General", EncoderType), INT_KEY("General", PCopyEncType), INT_KEY("General", ThreadPriority),
    INT_KEY("General", NormLowLevel), INT_KEY("General", NormHighLevel), INT_KEY("General", LNormFactor),
    INT_KEY("General", HNormFactor), INT_KEY("General", ID3Version), INT_KEY("General", ID3V2TrackNumber),
    TEXT_KEY("General", ID3EncodedBy), TEXT_KEY("General", ID3Comment), INT_KEY("General", AutoRip),
    INT_KEY("General", EjectWhenFinished), INT_KEY("General", SelectAllCDTracks),
    INT_KEY("General", AutoShutDown), INT_KEY("General", OverwriteExisting),
    INT_KEY("General", KeepDirLayout), INT_KEY("General", FileOpenRecursive), INT_KEY("General", ConvertJobs),
    INT_KEY("General", RipEncodeJobs), INT_KEY("General", SplitLongTracks),
    INT_KEY("General", CDPlayDigital), INT_KEY("General", RecordingDevice),
    INT_KEY("General", RecordAddSeqNr), INT_KEY("General", RecordEncoderType),
    TEXT_KEY("General", CDDBPath), TEXT_KEY("General", WinampDBPath), INT_KEY("General", LocalCDDBType),
    INT_KEY("General", CDBBLongDirNames), INT_KEY("General", CDDBWriteAsDosFile),
    INT_KEY("General", SaveToLocalCDDB), INT_KEY("General", SaveToCDPlayer),
    INT_KEY("General", CDBBAutoConnect), TEXT_KEY("General", CDDDEmailAddress),
    TEXT_KEY("General", CDDDProxyAddress), INT_KEY("General", CDBBProxyPort),
    INT_KEY("General", CDBBUseProxy), INT_KEY("General", CDBBUseAuthentication),
    INT_KEY("General", CDBBTimeOut), INT_KEY("General", CDDBSubmitVia), TEXT_KEY("General", ProfileName),
    TEXT_KEY("General", Language), INT_KEY("General", FNBufferSize), TEXT_KEY("General", ExtEncPath),
    TEXT_KEY("General", ExtEncOpts), TEXT_KEY("CDDB", CDDBESubmitAddr), TEXT_KEY("CDDB", CDDBHSubmitAddr),
    TEXT_KEY("CDDB", CDDBESubmitServer), INT_KEY("StatusNotification", UseStatusServer),
    TEXT_KEY("StatusNotification", StatusServer), INT_KEY("StatusNotification", StatusServerPort),
    TEXT_KEY("MusicBrainz", MusicBrainzServer), TEXT_KEY("AccurateRip", AccurateRipServer),
    INT_KEY("AccurateRip", AccurateRipLookup), INT_KEY("AccurateRip", TestAndCopy),
    INT_KEY("AccurateRip", WriteRipLog), TEXT_KEY("CTDB", CTDBServer), INT_KEY("CTDB", CTDBLookup),
};
#undef INT_KEY
#undef TEXT_KEY

// Folders that usually lie in the program directory. There they are stored relative to it, so a
// copied or moved program directory (a portable --home) keeps using its own folders; the getters
// take relative folders from the program directory.
bool IsFolderKey(const char* key) {
  // The nine folder keys that Save passes through StoredFolder; any other string key is stored as
  // it is.
  for (const char* k : {"MP3OutputDir", "CnvOutputDir", "RecOutputDir", "MP3InputDir", "WAVInputDir", "PlayDir",
                        "TempDir", "CDDBPath", "WinampDBPath"})
    if (std::strcmp(k, key) == 0) return true;
  return false;
}

const char kSitesSection[] = "CDDB Servers";
const char kProxySection[] = "ProxyAuthentication";

// Set only by SetConfigInstance; while it is null, Config() falls back to its own static instance.
CConfig* g_config = nullptr;

}  // namespace

CConfig& Config() {
  if (g_config) return *g_config;
  static CConfig instance;  // built on first use, after the front end has set the program directory
  return instance;
}
void SetConfigInstance(CConfig* config) { g_config = config; }

const char* ProgramVersion() { return PLYM_VERSION; }

std::string CConfig::GetDottedVersion() const {
  std::string version;
  for (char ch : m_strVersion)
    if (ch != ' ') version += ch == ',' ? '.' : ch;
  return version;
}

// ---- CDDBSiteList ----

const CDDBSite* CDDBSiteList::Active() const {
  if (m_sites.empty()) return nullptr;
  // A stored ActiveSite is never checked on load, so an index outside the list falls back to the
  // first site here instead of failing.
  if (m_active >= 0 && m_active < GetCount()) return &m_sites[size_t(m_active)];
  return &m_sites.front();
}

void CDDBSiteList::LoadSites(const CIniFile& ini) {
  Clear();
  // Keys are "NumSites", "ActiveSite" and per-site keys such as "Address0", "Port1" that carry the
  // index as a suffix.
  int n = ini.GetValue(kSitesSection, "NumSites", 0);
  int active = ini.GetValue(kSitesSection, "ActiveSite", 0);
  // A missing or zero count gives the two default sites; Clear has already set the active index to
  // 0.
  if (n < 1) {
    SetDefaultSites();
    return;
  }
  for (int i = 0; i < n; ++i) {
    std::string idx = std::to_string(i);
    CDDBSite s;
    s.Editable = ini.GetValue(kSitesSection, "Editable" + idx, 0);
    s.Protocol = ini.GetValue(kSitesSection, "Protocol" + idx, 0);
    s.Port = ini.GetValue(kSitesSection, "Port" + idx, 0);
    s.Path = ini.GetValue(kSitesSection, "Path" + idx, std::string());
    s.Location = ini.GetValue(kSitesSection, "Location" + idx, std::string());
    s.Address = ini.GetValue(kSitesSection, "Address" + idx, std::string());
    Add(s);
  }
  m_active = active;
}

void CDDBSiteList::SaveSites(CIniFile& ini) const {
  // The count and the active index go first so LoadSites knows how many indexed entries to read
  // back.
  ini.SetValue(kSitesSection, "NumSites", GetCount());
  ini.SetValue(kSitesSection, "ActiveSite", m_active);
  for (int i = 0; i < GetCount(); ++i) {
    std::string idx = std::to_string(i);
    const CDDBSite& s = m_sites[size_t(i)];
    ini.SetValue(kSitesSection, "Address" + idx, s.Address);
    ini.SetValue(kSitesSection, "Location" + idx, s.Location);
    ini.SetValue(kSitesSection, "Path" + idx, s.Path);
    ini.SetValue(kSitesSection, "Port" + idx, s.Port);
    ini.SetValue(kSitesSection, "Protocol" + idx, s.Protocol);
    ini.SetValue(kSitesSection, "Editable" + idx, s.Editable);
  }
}

void CDDBSiteList::SetDefaultSites() {
  // The line-protocol site uses port 8880: the default host serves the protocol there.
  Add({kDefaultCDDBHost, "freedb, Random freedb server", "/~cddb/cddb.cgi", 80, 1, 0});
  // Fields follow CDDBSite order: address, location, path, port, protocol (1 HTTP, 0 line
  // protocol), editable; this one has no CGI path, so "-" stands in the path field.
  Add({kDefaultCDDBHost, "freedb, freedb, Random freedb server", "-", 8880, 0, 0});
}

void CDDBSiteList::ResetAll() {
  Clear();
  SetDefaultSites();
  m_active = 0;
}

void CDDBSiteList::AddLocalServer() {
  // An editable HTTP site on the loopback host, made the active one at once.
  Add({kLoopbackHostName, "localserver", "/~cddb/cddb.cgi", 80, 1, 1});
  m_active = GetCount() - 1;
}

// ---- CConfig ----

CConfig::CConfig() { TakeFolders(); }

// Takes the data and settings folders from the path settings and points the ini file at the
// settings file; Load calls it again so a changed folder is picked up.
void CConfig::TakeFolders() {
  const plym::AppFolders folders = plym::GetAppFolders();
  m_strAppPath = folders.data;
  m_strConfigDir = folders.config;
  m_ini.SetFileName(GetIniFileName());
}

void CConfig::Load() {
  PLYM_TRACE_ENTRY(TraceModule::Config, "CConfig::Load()");
  // Step 1: see edits made outside the program. Values other parts set through Ini() count as
  // written already, so they go to the file first.
  if (m_ini.HasPendingChanges()) m_ini.Flush();
  TakeFolders();

  // Step 2.
  for (const KeyEntry& k : kKeys) {
    // The member's current value is the default, so a key missing from the file keeps its built-in
    // or earlier value.
    if (auto* pi = std::get_if<int CConfig::*>(&k.member))
      this->*(*pi) = m_ini.GetValue(k.section, k.key, this->*(*pi));
    else {
      auto ps = std::get<std::string CConfig::*>(k.member);
      this->*ps = m_ini.GetValue(k.section, k.key, this->*ps);
    }
  }

  // Step 3: the portable folder's "my music", or the user's music folder.
  const std::string myMusic = plym::WithTrailingSlash(plym::GetMusicDir());
  // Each empty folder setting becomes the music folder, for example "" turns into
  // "/home/u/Music/".
  for (std::string* dir : {&CnvOutputDir, &RecOutputDir, &MP3OutputDir, &MP3InputDir, &WAVInputDir, &PlayDir})
    if (dir->empty()) *dir = myMusic;

  // Step 4.
  if (CDDBPath.empty()) CDDBPath = m_strAppPath + "/LocalCDDB/";
  // Both database folders end with a slash, so later code can append file names directly.
  WinampDBPath = plym::WithTrailingSlash(WinampDBPath);
  CDDBPath = plym::WithTrailingSlash(CDDBPath);

  // Step 5.
  if (CDBBUseAuthentication) {
    ProxyUserName = m_ini.GetValue(kProxySection, "UserName", std::string());
    // A list never holds more than this; a larger stored count must not stall the start.
    constexpr int kMaxScrambledLength = 2 + 10 + 79;
    int n = std::min(m_ini.GetValue(kProxySection, "PasswordLength", 0), kMaxScrambledLength);
    std::vector<int32_t> list;
    for (int i = 0; i < n; ++i) {
      char key[32];
      std::snprintf(key, sizeof key, "Password%03d", i);
      list.push_back(m_ini.GetValue(kProxySection, key, 0));
    }
    m_strProxyPassword = UnscramblePassword(list);
  }

  // Step 6.
  m_sites.LoadSites(m_ini);

  // Folders such as the local CDDB store are created by what writes into them, not here: loading
  // the settings never makes a folder wherever a setting points.
  PLYM_TRACE_EXIT(TraceModule::Config, "CConfig::Load()");
}

bool CConfig::Save() {
  PLYM_TRACE_ENTRY(TraceModule::Config, "CConfig::Save()");
  // Mirrors Load step 2, key by key.
  for (const KeyEntry& k : kKeys) {
    if (auto* pi = std::get_if<int CConfig::*>(&k.member)) {
      m_ini.SetValue(k.section, k.key, this->*(*pi));
    } else {
      const std::string& value = this->*std::get<std::string CConfig::*>(k.member);
      // For example, with the program directory "/opt/plym", "/opt/plym/LocalCDDB/" is stored as
      // "LocalCDDB/".
      m_ini.SetValue(k.section, k.key, IsFolderKey(k.key) ? StoredFolder(value) : value);
    }
  }
  if (CDBBUseAuthentication) {
    m_ini.SetValue(kProxySection, "Version", 1);
    m_ini.SetValue(kProxySection, "UserName", ProxyUserName);
    std::vector<int32_t> list = ScramblePassword(m_strProxyPassword);
    // The count is written before the entries so Load knows how many PasswordNNN keys to read.
    m_ini.SetValue(kProxySection, "PasswordLength", int(list.size()));
    for (size_t i = 0; i < list.size(); ++i) {
      char key[32];
      std::snprintf(key, sizeof key, "Password%03zu", i);
      m_ini.SetValue(kProxySection, key, list[i]);
    }
  }
  m_sites.SaveSites(m_ini);
  // The hook runs before Flush so the library's values go into the same write.
  if (m_storeLibrarySettings) m_storeLibrarySettings(m_ini);
  bool ok = m_ini.Flush();
  m_saveError = ok ? std::string() : m_ini.LastError();
  // The profile is refreshed only after a successful flush, and only when its name can safely name
  // a file.
  if (ok && !ProfileName.empty() && IsValidProfileName(ProfileName)) {
    const std::string profile = ProfilePath(ProfileName);
    std::string text;
    // The lock keeps the settings file from being rewritten while it is read for the copy.
    plym::NamedLock lock(plym::FileLockName(GetIniFileName()));  // a copy of one consistent file
    if (!plym::ReadWholeFile(GetIniFileName(), text)) {
      ok = false;
      m_saveError = GetIniFileName() + " cannot be read back";
    } else if (!plym::WriteFileAtomically(profile, text, 0600, m_saveError)) {
      ok = false;
      m_saveError = profile + ": " + m_saveError;
    }
  } else if (!ok) {
    // Without a profile copy, the flush error is reported with the settings file's path.
    m_saveError = GetIniFileName() + ": " + m_saveError;
  }
  PLYM_TRACE_EXIT(TraceModule::Config, "CConfig::Save()");
  return ok;
}

bool IsValidProfileName(const std::string& name) {
  // Rejects names that would leave the settings folder or be cut off at a NUL byte when passed to
  // the system.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool CConfig::LoadProfile(const std::string& name) {
  if (!IsValidProfileName(name)) return false;
  // Load flushes pending changes itself; flushing before the copy keeps them from being written
  // over the profile just copied in.
  if (m_ini.HasPendingChanges()) m_ini.Flush();
  std::string text;
  bool copied = plym::ReadWholeFile(ProfilePath(name), text) &&
                plym::WriteFileAtomically(GetIniFileName(), text, 0600);
  // Load runs even when the copy failed, rereading the unchanged settings file; the return value
  // still reports the failure.
  Load();
  // Set after Load, since Load would otherwise take ProfileName from the copied file.
  ProfileName = name;
  return copied;
}

std::vector<std::string> CConfig::ListProfiles() const {
  const std::string def = GetString(3203);
  std::vector<std::string> names;
  if (DIR* d = opendir(m_strConfigDir.c_str())) {
    const std::string ext = kProfileExtension;
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // Only names longer than ".prf.ini" that end with it count, so "." and ".." and a bare
      // ".prf.ini" are skipped.
      if (n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0) {
        n.resize(n.size() - ext.size());
        // The default name is left out here because it is put first after sorting, and must not
        // appear twice.
        if (n != def) names.push_back(n);
      }
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  names.insert(names.begin(), def);
  return names;
}

std::string CConfig::SelectCurrentProfile() {
  // An empty name falls back to string 3203, the entry ListProfiles puts first.
  if (ProfileName.empty()) ProfileName = GetString(3203);
  return ProfileName;
}

bool CConfig::SaveCurrentToProfile(const std::string& name) {
  if (!IsValidProfileName(name)) return false;
  ProfileName = name;
  // Save writes the settings file and then copies it to the profile named here.
  Save();
  return true;
}

bool CConfig::DeleteProfile(const std::string& name) {
  const std::string def = GetString(3203);
  if (name == def || !IsValidProfileName(name)) return false;
  // After removing the file, the default profile is loaded and saved so the current settings no
  // longer point at the deleted one.
  unlink(ProfilePath(name).c_str());
  LoadProfile(def);
  Save();
  return true;
}

std::string CConfig::StoredFolder(const std::string& folder) const {
  const std::string base = plym::WithTrailingSlash(m_strAppPath);
  // A program directory of "" or "/" makes nothing relative; the trailing slash keeps
  // "/opt/plymx/" from matching "/opt/plym".
  if (base.size() <= 1 || folder.compare(0, base.size(), base) != 0) return folder;
  const std::string inside = folder.substr(base.size());
  // The program directory itself is stored as "./", since an empty value would mean "unset".
  return inside.empty() ? "./" : inside;
}

std::string CConfig::DirGetter(const std::string& value) const {
  // A relative folder is relative to the program directory, wherever the program was started from.
  if (value == "./" || value == ".") return plym::WithTrailingSlash(m_strAppPath);
  // For example, "LocalCDDB/" with the program directory "/opt/plym" becomes
  // "/opt/plym/LocalCDDB/"; an empty value goes to the last line.
  if (!value.empty() && value[0] != '/') return plym::WithTrailingSlash(m_strAppPath + "/" + value);
  return plym::WithTrailingSlash(value);
}

std::string CConfig::GetMP3OutputDir() const { return DirGetter(MP3OutputDir); }
std::string CConfig::GetMP3InputDir() const { return DirGetter(MP3InputDir); }
std::string CConfig::GetPlayDir() const { return DirGetter(PlayDir); }
std::string CConfig::GetCnvOutputDir() const { return DirGetter(CnvOutputDir); }
std::string CConfig::GetRecOutputDir() const { return DirGetter(RecOutputDir); }
std::string CConfig::GetWAVInputDir() const { return DirGetter(WAVInputDir); }
std::string CConfig::GetTempDir() const {
  // An empty TempDir is not stored as a folder; the system folder is asked for on each call.
  return TempDir.empty() ? plym::WithTrailingSlash(plym::GetSystemTempDir()) : DirGetter(TempDir);
}
std::string CConfig::GetCDDBPath() const { return DirGetter(CDDBPath); }
std::string CConfig::GetWinampDBPath() const { return DirGetter(WinampDBPath); }

// ---- Password scramble ----
// Layout: R, length ^ d(R), F fillers (sum = K), then per character c ^ K ^ d(prev two entries).

namespace {
constexpr int64_t kLengthOffset = 7919;
constexpr int64_t kCharOffset = 104729;

// The square root of |a| + offset, truncated; for example a = 0 with offset 7919 gives 88.
int32_t Derived(int64_t a, int64_t offset) {
  return static_cast<int32_t>(std::sqrt(static_cast<double>(std::llabs(a) + offset)));
}
// Taken in unsigned arithmetic so a negative R still gives 0 to 10; for example R = -1 and length
// 5 wrap to 4, and 4 % 11 = 4.
int FillerCount(int32_t r, int length) { return static_cast<int>((static_cast<uint32_t>(r) + uint32_t(length)) % 11); }
}  // namespace

std::vector<int32_t> ScramblePassword(const std::string& password) {
  // The counter changes the seed even when two calls read the same clock tick.
  static uint32_t counter = 0;
  uint64_t tick = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  uint64_t seed = tick ^ (uint64_t(++counter) * 0x9E3779B97F4A7C15ULL);
  // An xorshift step on the 64-bit seed; the middle 32 bits are returned as one entry.
  auto next = [&seed]() {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return static_cast<int32_t>(seed >> 16);
  };
  // Longer passwords are cut to 79 characters, so the list holds at most 91 entries.
  const int len = static_cast<int>(std::min<size_t>(password.size(), 79));
  std::vector<int32_t> out;
  int32_t r = next();
  out.push_back(r);
  out.push_back(len ^ Derived(r, kLengthOffset));
  uint32_t key = 0;
  // The number of fillers depends on R and the length, so the reader can compute it again from the
  // first two entries.
  for (int i = 0, n = FillerCount(r, len); i < n; ++i) {
    int32_t f = next();
    out.push_back(f);
    key += static_cast<uint32_t>(f);
  }
  for (int i = 0; i < len; ++i) {
    size_t m = out.size();
    // Each character is masked with a value made from the two entries just before it, so every
    // entry depends on the ones before it.
    int64_t sum = int64_t(out[m - 1]) + int64_t(out[m - 2]);
    out.push_back(static_cast<int32_t>(static_cast<unsigned char>(password[size_t(i)]) ^ key ^
                                       static_cast<uint32_t>(Derived(sum, kCharOffset))));
  }
  return out;
}

std::string UnscramblePassword(const std::vector<int32_t>& list) {
  // A list without both header entries gives an empty password.
  if (list.size() < 2) return {};
  int32_t r = list[0];
  int len = list[1] ^ Derived(r, kLengthOffset);
  // A negative decoded length can only come from a damaged list, so nothing is restored.
  if (len < 0) return {};
  // The filler count uses the length before the clamp, just as the scramble did.
  int fillers = FillerCount(r, len);
  if (len > 79) len = 79;
  size_t pos = 2;
  uint32_t key = 0;
  for (int i = 0; i < fillers && pos < list.size(); ++i) key += static_cast<uint32_t>(list[pos++]);
  std::string pw;
  // Stops at the end of the list, so a short list gives a short password rather than reading past
  // it.
  for (int i = 0; i < len && pos < list.size(); ++i, ++pos) {
    int64_t sum = int64_t(list[pos - 1]) + int64_t(list[pos - 2]);
    uint32_t c = static_cast<uint32_t>(list[pos]) ^ key ^ static_cast<uint32_t>(Derived(sum, kCharOffset));
    // Only the low byte holds the character; the key and the mask change the upper bits only on
    // damaged input.
    pw.push_back(static_cast<char>(c & 0xFF));
  }
  return pw;
}
