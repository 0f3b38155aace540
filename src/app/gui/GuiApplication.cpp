#include "app/gui/GuiApplication.h"

#include <unistd.h>

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/gui/QtUserInterface.h"
#include "core/TableChoice.h"
#include "app/gui/dialogs/CDdbDlg.h"
#include "app/gui/mainwindow/GuiCommands.h"
#include "app/gui/mainwindow/MainWindow.h"
#include "app/gui/widgets/Translate.h"
#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "core/UserInterface.h"
#include "disc/DreloLibrary.h"
#include "metadata/AlbumServices.h"
#include "models/AppStartup.h"

namespace {

QElapsedTimer g_processClock;

// The line of a later start that names its drive.
const QString kDriveLine = QStringLiteral("DRIVE\t");

bool IsDriveIndex(const std::string& drive) {
  return !drive.empty() && drive.size() < 6 && drive.find_first_not_of("0123456789") == std::string::npos;
}

QStringList ToQt(const std::vector<std::string>& v) {
  QStringList out;
  for (const std::string& s : v) out << Q(s);
  return out;
}

}  // namespace

Q_LOGGING_CATEGORY(lcStartup, "plym.startup", QtWarningMsg)

void MarkProcessStart() { g_processClock.start(); }
qint64 MillisecondsSinceStart() { return g_processClock.isValid() ? g_processClock.elapsed() : -1; }

GuiApplication::GuiApplication() = default;

GuiApplication::~GuiApplication() {
  if (!m_running) return;  // ended before start-up (--help, or another instance took the files)
  gui::SetClosing(true);
  delete m_main;
  delete m_player;
  if (m_startup) m_startup->Shutdown();  // status reporter, plug-ins, settings, CD reading library
  SetLookupRunner({});
  plym::SetTableChooser({});
  plym::SetUserInterface(nullptr);
}

QString GuiApplication::InstanceName(const QString& appPath, bool player) {
  const QByteArray hash = QCryptographicHash::hash(appPath.toUtf8(), QCryptographicHash::Sha1).toHex().left(12);
  return QString("plym-ripper-%1-%2%3").arg(getuid()).arg(QString::fromLatin1(hash)).arg(player ? "-player" : "");
}

int GuiApplication::Start(const QStringList& arguments) {
  std::vector<std::string> args;
  for (const QString& a : arguments) args.push_back(S(a));
  m_args = ParseStartupArguments(args);
  if (m_args.help || m_args.version) return 0;  // answered by main() before Qt started
  if (!m_args.home.empty()) plym::SetAppPath(m_args.home);

  // One program per settings folder; a later start hands its drive and files over. A drive is
  // named by its index or by a path that means the same in the running program.
  QString drive = Q(m_args.drive);
  if (!m_args.play && !drive.isEmpty() && !IsDriveIndex(m_args.drive)) {
    char resolved[PATH_MAX];
    if (realpath(m_args.drive.c_str(), resolved)) drive = Q(resolved);
  }
  const QString instance = InstanceName(Q(plym::GetConfigDir()), m_args.play);
  if (HandOverToRunningInstance(instance, ToQt(m_args.files), m_args.play ? QString() : drive)) return 0;
  m_running = true;
  gui::SetClosing(false);

  // Questions from here on are asked in windows (the CD library's start-up may ask one).
  auto ui = std::make_shared<gui::QtUserInterface>([this]() -> QWidget* {
    if (QWidget* active = QApplication::activeModalWidget()) return active;
    return m_main ? static_cast<QWidget*>(m_main) : m_player.data();
  });
  plym::SetUserInterface(ui);
  plym::SetTableChooser([ui](const std::string& title, const std::vector<std::string>& columns,
                             const std::vector<std::string>& rows) { return ui->ChooseFromTable(title, columns, rows); });
  // A full disk must fail a write, not end the program.
  std::signal(SIGXFSZ, SIG_IGN);

  // Trace, settings, language, genres, the CD reading library: the start-up every front end shares.
  // The status reporter connects once the window is up, and the settings are saved last.
  AppStartupOptions options;
  options.startStatusReporter = false;
  options.saveSettingsAtStart = false;
  m_startup = std::make_unique<CAppStartup>(options);
  m_startup->Start();
  qCInfo(lcStartup, "settings, language, genres and CD library ready after %lld ms", MillisecondsSinceStart());
  if (!m_args.drive.empty() && !SelectDriveArgument(m_args.drive)) return 1;

  InstallMetadataServices();
  SetLookupRunner([](const CLookupWorker::Operation& operation) { return RunLookupDialog(operation); });

  if (m_args.play) {
    if (!PlayerWindow()) {
      plym::UI().ShowMessage("The media player is not part of this version.", plym::MessageKind::Info);
      return 0;
    }
    m_player = PlayerWindow()(ToQt(m_args.files));
    if (!m_player) return 1;
    m_player->setAttribute(Qt::WA_DeleteOnClose);
    m_player->show();
  } else {
    m_main = new MainWindow({m_args.autoRip, true});
    m_main->setAttribute(Qt::WA_DeleteOnClose);
    m_main->show();
    m_main->setWindowTitle("Plym Audio CD Ripper");
  }
  qCInfo(lcStartup, "window shown after %lld ms", MillisecondsSinceStart());
  Listen(instance);
  m_startup->EnsureStatusReporter();
  Config().Save();
  if (m_main && !m_args.files.empty()) m_main->OpenFiles(ToQt(m_args.files));
  return -1;
}

bool GuiApplication::SelectDriveArgument(const std::string& drive) {
  CDreloLibrary& lib = DreloLib();
  auto fail = [&](const std::string& why) {
    std::fprintf(stderr, "plym-ripper: %s\n", why.c_str());
    plym::UI().ShowMessage(why, plym::MessageKind::Error);
    return false;
  };
  if (!lib.IsLoaded()) return fail("the CD reading library could not be loaded");
  int index = -1;
  if (IsDriveIndex(drive)) {
    index = std::atoi(drive.c_str());
    if (index >= lib.DriveCount()) return fail("no drive " + drive);
  } else {
    char resolved[PATH_MAX];
    if (!realpath(drive.c_str(), resolved)) return fail("cannot open " + drive);
    index = lib.AddImageDrive(resolved, false);
    if (index < 0) return fail("cannot use " + drive + " as a drive");
  }
  if (lib.SelectDrive(index) != DR_OK) return fail("cannot select drive " + drive);
  return true;
}

bool GuiApplication::HandOverToRunningInstance(const QString& name, const QStringList& files, const QString& drive) {
  QLocalSocket socket;
  socket.connectToServer(name);
  if (!socket.waitForConnected(500)) return false;
  // The drive on a line of its own, then the files "?"-joined, as the command line's files are
  // kept; an empty list brings the window forward.
  QByteArray message;
  if (!drive.isEmpty()) message += (kDriveLine + drive + '\n').toUtf8();
  message += (files.join('?') + '\n').toUtf8();
  socket.write(message);
  socket.waitForBytesWritten(2000);
  socket.disconnectFromServer();
  return true;
}

void GuiApplication::Listen(const QString& name) {
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!m_server->listen(name)) {
    // A socket file left by a program that crashed.
    QLocalServer::removeServer(name);
    m_server->listen(name);
  }
  connect(m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        while (socket->canReadLine()) {
          const QString line = QString::fromUtf8(socket->readLine(64 * 1024)).trimmed();
          if (line.startsWith(kDriveLine)) {
            socket->setProperty("plymDrive", line.mid(kDriveLine.size()));
            continue;
          }
          QStringList files;
          for (const std::string& f : SplitJoinedFiles(S(line))) files << Q(f);
          FilesArrived(files, socket->property("plymDrive").toString());
        }
      });
    }
  });
}

void GuiApplication::FilesArrived(const QStringList& files, const QString& drive) {
  QWidget* window = m_main ? static_cast<QWidget*>(m_main) : m_player.data();
  if (!window) return;
  window->showNormal();
  window->raise();
  window->activateWindow();
  if (m_main && !drive.isEmpty()) m_main->UseDrive(drive);
  if (m_main) m_main->OpenFiles(files);
  else if (m_player && PlayerFiles() && !files.isEmpty()) PlayerFiles()(m_player, files);
}
