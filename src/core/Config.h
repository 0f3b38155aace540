// The settings of the program: one global CConfig, loaded from and saved to
// "Plym Audio CD Ripper.ini" in the settings folder (core/Paths.h: the portable folder, or
// $XDG_CONFIG_HOME/plym-audio-cd-ripper).
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/IniFile.h"

// One CDDB server.
struct CDDBSite {
  std::string Address;   // host name
  std::string Location;  // description
  std::string Path;      // CGI path for HTTP
  int Port = 0;
  int Protocol = 0;      // 1 = HTTP, 0 = CDDB line protocol
  int Editable = 0;
};

class CDDBSiteList {
 public:
  void LoadSites(const CIniFile& ini);
  void SaveSites(CIniFile& ini) const;
  void SetDefaultSites();
  void Add(const CDDBSite& site) { m_sites.push_back(site); }
  void Replace(int i, const CDDBSite& site) { m_sites.at(size_t(i)) = site; }
  void Clear() { m_sites.clear(); m_active = 0; }
  int GetActive() const { return m_active; }
  void SetActive(int i) { m_active = i; }
  int GetCount() const { return int(m_sites.size()); }
  const CDDBSite& Get(int i) const { return m_sites.at(size_t(i)); }
  // The active entry, or the first when the active index is out of range; null when empty.
  const CDDBSite* Active() const;
  // "Reset All" of the settings page, and its local-server button.
  void ResetAll();
  void AddLocalServer();

 private:
  std::vector<CDDBSite> m_sites;
  int m_active = 0;
};

// Defaults the original left to the implementer.
inline constexpr const char* kDefaultCDDBHost = "gnudb.gnudb.org";
inline constexpr const char* kDefaultSubmitEmail = "cddb-submit@gnudb.org";
inline constexpr const char* kLoopbackHostName = "localhost";
inline constexpr const char* kIniFileName = "Plym Audio CD Ripper.ini";
inline constexpr const char* kProfileExtension = ".prf.ini";

class CConfig {
 public:
  CConfig();

  void Load();
  // Writes the settings this process changed (see CIniFile::Flush) and refreshes the current
  // profile. False when the file could not be written; LastSaveError() says why.
  bool Save();
  std::string LastSaveError() const { return m_saveError; }
  bool LoadProfile(const std::string& name);

  // Profile box of the main view: string 3203 first, then every "*.prf.ini" name.
  std::vector<std::string> ListProfiles() const;
  // The entry the profile box selects (ProfileName, or string 3203); sets ProfileName to it.
  std::string SelectCurrentProfile();
  // Command 32848: true when a profile was saved.
  bool SaveCurrentToProfile(const std::string& name);
  // Command 32850: false when the name is the default profile.
  bool DeleteProfile(const std::string& name);

  // The program directory of data files (local CDDB store, CDPlayer.ini; relative folder settings
  // start here) and the folder of the settings file and the profiles.
  std::string GetAppPath() const { return m_strAppPath; }
  std::string GetConfigDir() const { return m_strConfigDir; }
  std::string GetIniFileName() const { return m_strConfigDir + "/" + kIniFileName; }
  std::string ProfilePath(const std::string& name) const { return m_strConfigDir + "/" + name + kProfileExtension; }
  std::string GetVersion() const { return m_strVersion; }
  // "1.0.0.1": the version as programs and logs show it.
  std::string GetDottedVersion() const;

  // Folder getters: the value with a trailing '/', a relative value taken from the program
  // directory; "" stays "".
  std::string GetMP3OutputDir() const;
  std::string GetMP3InputDir() const;
  std::string GetPlayDir() const;
  std::string GetCnvOutputDir() const;
  std::string GetRecOutputDir() const;
  std::string GetWAVInputDir() const;
  // TempDir when the user set one, else the system's temporary folder at the time of the call.
  std::string GetTempDir() const;
  std::string GetCDDBPath() const;
  std::string GetWinampDBPath() const;

  const std::string& GetProxyPassword() const { return m_strProxyPassword; }
  void SetProxyPassword(const std::string& pw) { m_strProxyPassword = pw; }

  CIniFile& Ini() { return m_ini; }
  const CIniFile& Ini() const { return m_ini; }
  CDDBSiteList& Sites() { return m_sites; }
  const CDDBSiteList& Sites() const { return m_sites; }

  // Called by Save (step 4) so the CD reading library stores its own settings into the file.
  void SetLibrarySettingsHook(std::function<void(CIniFile&)> hook) { m_storeLibrarySettings = std::move(hook); }

  // Section "General" (and the others named) keys, named as stored.
  std::string MP3OutputDir, CnvOutputDir, RecOutputDir, MP3InputDir, WAVInputDir, PlayDir, TempDir;
  int bNormTrack = 0, OutputRiffWavaFile = 0, RetainWavFile = 0, DeleteWAVAfterConversion = 0;
  int WinEncoder = 1, M3UPlayList = 0, PLSPlayList = 0;
  std::string FileFormatString = "%7-%4", PlsFileFormatString = "playlist";
  int SplitTrackName = 0, SplitTrackChar = 47;
  std::string RILC = "5F 5F 5F 5F 5F 5F 5F 5F 5F 20";
  int EncoderType = 0, PCopyEncType = 0, ThreadPriority = 0;
  int NormLowLevel = 90, NormHighLevel = 98, LNormFactor = 90, HNormFactor = 98;
  int ID3Version = 2, ID3V2TrackNumber = 0;
  std::string ID3EncodedBy, ID3Comment;
  int AutoRip = 0, EjectWhenFinished = 0, SelectAllCDTracks = 1, AutoShutDown = 0;
  int OverwriteExisting = 0, KeepDirLayout = 1, FileOpenRecursive = 0, CDPlayDigital = 0;
  // Files a conversion works on at once; 0: one per processor core.
  int ConvertJobs = 0;
  // Tracks a rip encodes at once while the drive reads on; 0: one per processor core.
  int RipEncodeJobs = 0;
  // A long FLAC track that encode workers would otherwise wait beside is encoded in pieces by
  // several of them and joined into one stream.
  int SplitLongTracks = 1;
  int RecordingDevice = 0, RecordAddSeqNr = 1, RecordEncoderType = -1;
  std::string CDDBPath, WinampDBPath;
  int LocalCDDBType = 0, CDBBLongDirNames = 1, CDDBWriteAsDosFile = 0, SaveToLocalCDDB = 1;
  int SaveToCDPlayer = 0, CDBBAutoConnect = 0;
  std::string CDDDEmailAddress, CDDDProxyAddress;
  int CDBBProxyPort = 80, CDBBUseProxy = 0, CDBBUseAuthentication = 0, CDBBTimeOut = 20;
  int CDDBSubmitVia = 1;
  std::string ProfileName, Language;
  int FNBufferSize = 64000;
  std::string ExtEncPath, ExtEncOpts;
  // Section "CDDB".
  std::string CDDBESubmitAddr = kDefaultSubmitEmail, CDDBHSubmitAddr = kDefaultCDDBHost, CDDBESubmitServer;
  // Section "StatusNotification".
  int UseStatusServer = 0;
  std::string StatusServer = kLoopbackHostName;
  int StatusServerPort = 4242;
  // Section "MusicBrainz": the web service's base address (a mirror or a test server may replace it).
  std::string MusicBrainzServer = "https://musicbrainz.org";
  // Section "AccurateRip": rips checked against the AccurateRip database (base address of its
  // files), each track read twice when TestAndCopy is set, and a rip log in the output folder.
  std::string AccurateRipServer = "http://www.accuraterip.com/accuraterip";
  int AccurateRipLookup = 1, TestAndCopy = 0, WriteRipLog = 1;
  // Section "CTDB": rips also checked against the CUETools database (base address of its lookup).
  std::string CTDBServer = "http://db.cuetools.net";
  int CTDBLookup = 1;
  // Section "ProxyAuthentication".
  std::string ProxyUserName;

 private:
  std::string DirGetter(const std::string& value) const;
  // A folder as the file stores it: relative when inside the program directory.
  std::string StoredFolder(const std::string& folder) const;

  void TakeFolders();

  std::string m_strAppPath;
  std::string m_strConfigDir;
  std::string m_strVersion = "1, 0, 0, 1";
  std::string m_strProxyPassword;
  CIniFile m_ini;
  CDDBSiteList m_sites;
  std::function<void(CIniFile&)> m_storeLibrarySettings;
  std::string m_saveError;
};

// A profile name names a file in the settings folder: not empty, no '/', not "." or "..".
bool IsValidProfileName(const std::string& name);

// The proxy password scramble: a list of integers that changes at every call and restores the
// password (at most 79 characters).
std::vector<int32_t> ScramblePassword(const std::string& password);
std::string UnscramblePassword(const std::vector<int32_t>& list);

// The program's version as programs print it ("1.0.0").
const char* ProgramVersion();

// The process-wide configuration. Tests may replace it.
CConfig& Config();
void SetConfigInstance(CConfig* config);  // null restores the built-in instance
