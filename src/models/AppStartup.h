// The start-up and shutdown every front end shares, in the application's order: trace flags and
// trace file, settings, language, genre table (built-ins plus the user's genre file of the local
// CDDB folder), CD reading library, status reporter; and the reverse at the end (status reporter
// stopped, settings saved, CD reading library shut down and unloaded).
//
// A front end makes one object for the life of the process:
//
//   CAppStartup app;           // AppStartupOptions say which steps run at once
//   app.Start();
//   ...                        // run
//   app.Shutdown();            // or let the destructor do it
//
// The CD library and the status reporter may also be started later, on first use (the CLI loads the
// library only for commands that read a disc); Shutdown stops whatever was started.
#pragma once
#include <string>

struct AppStartupOptions {
  bool loadCdLibrary = true;        // load the CD reading library during Start
  bool startStatusReporter = true;  // connect to the status server during Start (when UseStatusServer)
  bool saveSettingsAtStart = true;  // write the settings file once start-up is done
  std::string cdLibraryFile;        // a library file other than the one found by the search (tests)
};

class CAppStartup {
 public:
  explicit CAppStartup(AppStartupOptions options = {});
  ~CAppStartup();
  CAppStartup(const CAppStartup&) = delete;
  CAppStartup& operator=(const CAppStartup&) = delete;

  // Runs the start-up steps. Nothing here is fatal: a missing CD library leaves the program
  // without disc access (the library's own message says so), a missing genre file leaves the
  // built-in genres.
  void Start();
  // Stops what Start and the Ensure calls started, saves the settings. Runs once; the destructor
  // calls it when the front end did not.
  void Shutdown();

  // Loads the CD reading library when it is not loaded yet. True when it is loaded.
  bool EnsureCdLibrary();
  // Connects the status reporter when UseStatusServer is set and it is not connected yet.
  void EnsureStatusReporter();

  bool Started() const { return m_started; }

 private:
  AppStartupOptions m_options;
  bool m_started = false;
  bool m_shutDown = false;
  bool m_reporterStarted = false;
};

// Reads the genre table for this process: the built-in genres, then the user's genre file
// (<CDDBPath>MivuGenres.txt) when it exists. The file is only read: start-up never rewrites a
// file the user keeps, and a genre file that is not a regular file is ignored.
void LoadGenreTableForStartup();
