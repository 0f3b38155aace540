// The desktop program's start-up and shutdown, in a fixed order: command line, the one-instance
// check, trace, settings, language, the CD reading library, the album services, the genre table,
// the main window (or the media player's), the status reporter, and a first save of the settings;
// at the end the reverse.
//
// One program per settings folder: a later start hands its drive (--drive) and its files to the
// running one over a local socket and ends: the window switches to that drive, and the files go to
// the conversion command, which is what dropping them on the window does. The media player
// ("-play") is one process of its own beside it: a later "-play
// -add FILE..." hands the files to that player, a later "-play" brings it to the front.
#pragma once
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>

#include "app/gui/mainwindow/MainWindow.h"
#include "models/StartupArguments.h"

// Milliseconds since main() began (for the start-up timing line of the "plym.startup" logging
// category: QT_LOGGING_RULES="plym.startup.info=true" prints when the first disc is shown).
void MarkProcessStart();
qint64 MillisecondsSinceStart();
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

class QLocalServer;
class QWidget;
class CAppStartup;

class GuiApplication : public QObject {
  Q_OBJECT
 public:
  GuiApplication();
  ~GuiApplication() override;  // shutdown: status reporter, CD reading library, settings

  // Start-up. Returns -1 to run the event loop, otherwise the process's exit status (another
  // instance took the files, --help, a fatal error).
  int Start(const QStringList& arguments);

  MainWindow* Window() const { return m_main; }
  // The local socket name of a settings folder (per user, per directory, player or not).
  static QString InstanceName(const QString& appPath, bool player);

 private:
  bool HandOverToRunningInstance(const QString& name, const QStringList& files, const QString& drive);
  void Listen(const QString& name);
  void FilesArrived(const QStringList& files, const QString& drive);
  bool SelectDriveArgument(const std::string& drive);

  StartupArguments m_args;
  QLocalServer* m_server = nullptr;
  QPointer<MainWindow> m_main;
  QPointer<QWidget> m_player;
  std::unique_ptr<CAppStartup> m_startup;
  bool m_running = false;  // started up: the destructor shuts down
};
