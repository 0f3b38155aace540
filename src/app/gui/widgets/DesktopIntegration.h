// Telling the desktop about jobs over the session bus: a notification when a job ends while the
// program is not in front (org.freedesktop.Notifications), and the job's progress on the program's
// task-bar entry (the launcher-entry signal that docks and task bars listen to). Without a session
// bus, or without a service that listens, nothing happens and nothing waits.
#pragma once
#include <QString>

namespace gui {

void NotifyDesktop(const QString& summary, const QString& body, bool problem);
// `fraction` of the job done (0..1).
void ShowTaskbarProgress(double fraction);
void HideTaskbarProgress();

}  // namespace gui
