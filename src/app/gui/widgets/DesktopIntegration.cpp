/*
 * Sends desktop notifications and task-bar progress over the D-Bus session bus and never waits for
 * replies. Each public call first checks for a session bus. Progress goes out as launcher-entry
 * Update signals addressed to the program's desktop entry. One file-scope percentage remembers
 * what was last shown, so a repeated value or an already hidden bar sends nothing.
 */
#include "app/gui/widgets/DesktopIntegration.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFileInfo>
#include <QGuiApplication>
#include <QVariantMap>

namespace gui {

namespace {

// The session bus, when the session has one: without an address, nothing is launched for it.
bool HaveSessionBus() {
  // Static, so the environment is read once, on the first call; a bus address set later is not
  // noticed.
  static const bool have = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
                           (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") &&
                            QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/bus"));
  return have && QDBusConnection::sessionBus().isConnected();
}

QString DesktopEntry() {
  const QString name = QGuiApplication::desktopFileName();
  return name.isEmpty() ? QString("plym-ripper") : name;
}

void SendLauncherUpdate(const QVariantMap& properties) {
  if (!HaveSessionBus()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusMessage signal = QDBusMessage::createSignal("/com/canonical/unity/launcherentry/plym_ripper",
                                                   "com.canonical.Unity.LauncherEntry", "Update");
  signal << "application://" + DesktopEntry() + ".desktop" << properties;
  bus.send(signal);
}

// The whole percentage last sent to the task bar, or -1 while the progress is hidden.
int g_shownPercent = -1;

}  // namespace

void NotifyDesktop(const QString& summary, const QString& body, bool problem) {
  if (!HaveSessionBus()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                                     "org.freedesktop.Notifications", "Notify");
  QVariantMap hints;
  hints["desktop-entry"] = DesktopEntry();
  // Urgency levels as the notification spec defines them: 2 (critical) for a problem, 1 (normal)
  // otherwise.
  hints["urgency"] = QVariant::fromValue<uchar>(problem ? 2 : 1);
  // The arguments in the order Notify takes them: the application name, 0 to replace no earlier
  // notification, the desktop entry as icon name, the summary, the body, no actions, the hints,
  // and -1 for the server's default timeout.
  call << QString("Plym Audio CD Ripper") << uint(0) << DesktopEntry() << summary << body << QStringList() << hints
       << int(-1);
  // Lets the bus start a notification service that is installed but not yet running.
  call.setAutoStartService(true);
  bus.asyncCall(call);  // nobody waits for the reply: a missing service only costs an error reply
}

void ShowTaskbarProgress(double fraction) {
  // Clamped, then truncated to whole percents. Both 0.428 and 0.421 give 42, so a second call with
  // either sends nothing; 1.7 gives 100.
  const int percent = int(qBound(0.0, fraction, 1.0) * 100);
  if (percent == g_shownPercent) return;
  g_shownPercent = percent;
  SendLauncherUpdate({{"progress", percent / 100.0}, {"progress-visible", true}});
}

void HideTaskbarProgress() {
  // When no progress was shown, there is nothing to hide and no signal goes out.
  if (g_shownPercent < 0) return;
  g_shownPercent = -1;
  SendLauncherUpdate({{"progress-visible", false}});
}

}  // namespace gui
