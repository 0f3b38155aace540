#include "models/AppStartup.h"

#include <csignal>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/FolderMigration.h"
#include "core/Language.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "disc/DreloLibrary.h"
#include "disc/GenreTable.h"
#include "metadata/StatusReporter.h"
#include "pipeline/LibraryLogs.h"
#include "streams/WinampPluginHost.h"

void LoadGenreTableForStartup() {
  CGenreTable& table = Genres();
  table.AddBuiltIns();
  std::string text, error;
  const std::string path = UserGenreFilePath();
  if (plym::ReadWholeFile(path, text, kMaxGenreFileBytes, &error, plym::Links::Refuse))
    table.AddUserGenreLines(text);
  else
    plym::ReportFileProblem(path, error, false);
}

CAppStartup::CAppStartup(AppStartupOptions options) : m_options(std::move(options)) {}

CAppStartup::~CAppStartup() {
  if (m_started) Shutdown();
}

void CAppStartup::Start() {
  if (m_started) return;
  m_started = true;
  // A file-size limit makes a write fail (and the failure is reported) instead of killing us.
  std::signal(SIGXFSZ, SIG_IGN);
  RouteLibraryLogsToTrace();
  // A setup that kept its settings in the data folder has them moved first.
  if (std::string notice = plym::MoveSingleFolderSettings(plym::GetAppFolders()); !notice.empty())
    plym::UI().ShowMessage(notice, plym::MessageKind::Info);
  plym::CreateAppFolders();
  CConfig& config = Config();
  LoadTraceFlags(config.GetIniFileName());
  // The trace log lives in the state folder, made only when some module traces.
  if (AnyTraceFlagSet() && plym::CreateDirectories(plym::GetStateDir()))
    SetTraceFile(plym::GetStateDir() + "/MivuLog.txt");
  config.Load();
  Language().SetLanguage(config.GetAppPath(), config.Language);
  ApplyLanguageLocale(Language().GetLocaleName());
  // Before any album is read: an album's genre must find its ID3 number and category here, or it
  // would be added to the user's file as an unknown genre.
  LoadGenreTableForStartup();
  if (m_options.loadCdLibrary) EnsureCdLibrary();
  if (m_options.startStatusReporter) EnsureStatusReporter();
  if (m_options.saveSettingsAtStart) config.Save();
}

bool CAppStartup::EnsureCdLibrary() {
  if (!DreloLib().IsLoaded()) LoadDreloLibrary(m_options.cdLibraryFile);
  return DreloLib().IsLoaded();
}

void CAppStartup::EnsureStatusReporter() {
  if (m_reporterStarted || !Config().UseStatusServer) return;
  m_reporterStarted = true;
  StatusReporter().Connect();
}

void CAppStartup::Shutdown() {
  if (!m_started || m_shutDown) return;
  m_shutDown = true;
  if (m_reporterStarted) StatusReporter().Disconnect();
  // Input plug-ins are loaded on first use; they quit before the process ends.
  if (WinampPlugins().IsLoaded()) WinampPlugins().Unload();
  // The library stores its own settings into the file as part of the save, so it goes after.
  if (DreloLib().IsLoaded())
    UnloadDreloLibrary();  // saves the settings first
  else
    Config().Save();
}
