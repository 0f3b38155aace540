// The desktop hears about jobs over a session bus of the test's own (a private dbus-daemon): the
// job's progress on the task-bar entry while it runs, and a notification when it ends while the
// program is not in front. A job that ends while the window is in front notifies nobody.
#include <signal.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QPointer>
#include <QTest>

#include <cstdio>
#include <cstdlib>

#include "app/gui/dialogs/CopyDlg.h"
#include "gui/GuiTestSupport.h"

using guitest::Session;

namespace {

// The notification service of a desktop, as the program sees it on the bus.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  struct Note {
    QString app, summary, body;
    QVariantMap hints;
  };
  QList<Note> notes;
  QList<double> progress;

 public slots:
  uint Notify(const QString& app, uint, const QString&, const QString& summary, const QString& body, const QStringList&,
              const QVariantMap& hints, int) {
    notes.push_back({app, summary, body, hints});
    return uint(notes.size());
  }
  void LauncherUpdate(const QString&, const QVariantMap& properties) {
    if (properties.value("progress-visible").toBool()) progress.push_back(properties.value("progress").toDouble());
  }
};

pid_t g_busPid = 0;

// Starts a private session bus and points the program at it; false when none can be started.
bool StartSessionBus() {
  FILE* out = popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
  if (!out) return false;
  char address[512] = {}, pid[32] = {};
  const bool ok = std::fgets(address, sizeof address, out) && std::fgets(pid, sizeof pid, out);
  pclose(out);
  if (!ok) return false;
  QByteArray a(address);
  qputenv("DBUS_SESSION_BUS_ADDRESS", a.trimmed());
  g_busPid = pid_t(std::atoi(pid));
  return g_busPid > 0;
}

}  // namespace

class DesktopNotificationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    if (!g_busPid) QSKIP("no dbus-daemon to run a session bus");
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.isConnected());
    QVERIFY(bus.registerObject("/org/freedesktop/Notifications", &m_service, QDBusConnection::ExportAllSlots));
    QVERIFY(bus.registerService("org.freedesktop.Notifications"));
    QVERIFY(bus.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update", &m_service,
                        SLOT(LauncherUpdate(QString, QVariantMap))));
  }

  void ripEndingBehindAnotherWindowIsNotified() {
    Session s(std::string("EncoderType=17\n"));
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    QVERIFY(w->RunCommand(cmd::kExtractCompressed));
    QPointer<CopyDlg> dlg = w->Job();
    QVERIFY(dlg);
    QApplication::setActiveWindow(nullptr);  // the user went on in another program
    QTRY_VERIFY_WITH_TIMEOUT(w->Job() == nullptr, 60000);
    QTRY_COMPARE(m_service.notes.size(), 1);
    const FakeNotifications::Note note = m_service.notes.first();
    QCOMPARE(note.app, QString("Plym Audio CD Ripper"));
    QCOMPARE(note.summary, dlg->windowTitle());
    QCOMPARE(note.body, QString("3 tracks ripped."));
    QCOMPARE(note.hints.value("desktop-entry").toString(), QString("plym-ripper"));
    QVERIFY(!m_service.progress.isEmpty());  // the task bar followed the job
    for (int i = 1; i < m_service.progress.size(); ++i) QVERIFY(m_service.progress[i] >= m_service.progress[i - 1]);

    // In front, the window's own dialog says it: no notification.
    w->activateWindow();
    QApplication::setActiveWindow(w);
    QVERIFY(w->RunCommand(cmd::kExtractWav));
    QTRY_VERIFY_WITH_TIMEOUT(w->Job() == nullptr, 60000);
    QTest::qWait(200);
    QCOMPARE(m_service.notes.size(), 1);
  }

 private:
  FakeNotifications m_service;
};

int main(int argc, char** argv) {
  const bool bus = StartSessionBus();
  if (!bus) g_busPid = 0;
  int status;
  {
    QApplication app(argc, argv);
    DesktopNotificationTest test;
    status = QTest::qExec(&test, argc, argv);
  }
  if (g_busPid > 0) kill(g_busPid, SIGTERM);
  return status;
}

#include "DesktopNotificationTest.moc"
