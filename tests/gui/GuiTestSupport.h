// A session of the desktop program for QTest: a private program directory with its own settings,
// the program started the way a user starts it (GuiApplication::Start with --home and --drive), and
// helpers to find and answer the dialogs it opens.
#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gui/GuiApplication.h"
#include "app/gui/mainwindow/MainWindow.h"
#include "core/Config.h"
#include "demodisc/DiscImage.h"
#include "disc/GenreTable.h"
#include "support/TestSupport.h"

namespace guitest {

// Three short tracks with CD-Text.
plym::image::DiscLayout SmallDisc();

struct SessionOptions {
  std::string ini;             // lines after "[General]" in the settings file ("Key=value\n...")
  bool withDisc = true;        // a disc image of `layout` in the home, passed with --drive
  plym::image::DiscLayout layout = SmallDisc();
  std::vector<std::string> extraArgs;
  std::vector<std::pair<std::string, std::string>> files;  // written into the home before the start
};

class Session {
 public:
  explicit Session(const SessionOptions& options = {});
  explicit Session(const std::string& ini) : Session(WithIni(ini)) {}
  ~Session();

  bool started() const { return m_status < 0; }
  MainWindow* window() const { return m_app ? m_app->Window() : nullptr; }
  std::string home() const { return m_home.path(); }
  std::string operator/(const std::string& name) const { return m_home / name; }
  std::string cue() const { return m_home / "disc.cue"; }
  // Waits until the window shows a disc with tracks.
  bool WaitForTracks();
  // Closes the window (as the user does) and ends the program.
  void End();

 private:
  static SessionOptions WithIni(const std::string& ini) {
    SessionOptions o;
    o.ini = ini;
    return o;
  }
  plym::test::ScopedTempDir m_home;
  std::unique_ptr<CConfig> m_config;
  std::unique_ptr<CGenreTable> m_genres;
  std::unique_ptr<GuiApplication> m_app;
  int m_status = 0;
};

// The first visible top-level widget of type T (a dialog the program opened), or null.
template <class T>
T* FindTopLevel() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
  return nullptr;
}

// With PLYM_GUI_SHOTS=DIR set, saves a picture of the dialog there (to look at the dialogs that
// only a test run opens, such as the match choice or the overwrite question).
void SaveShot(QWidget* dialog);

// Runs `answer` on the next modal dialog of type T once it is shown (for commands that block in
// exec()). The dialog is found by polling the event loop, so the test need not know when it opens.
template <class T>
void WhenShown(std::function<void(T*)> answer) {
  auto* timer = new QTimer(QCoreApplication::instance());  // gone with the application if never fired
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, answer] {
    if (T* dlg = FindTopLevel<T>()) {
      timer->stop();
      timer->deleteLater();
      SaveShot(dlg);
      answer(dlg);
    }
  });
  timer->start();
}

}  // namespace guitest
