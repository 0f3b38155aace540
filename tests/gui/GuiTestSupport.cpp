/*
 * Starts the program for a test the way a user would, then tears it down again. The Session
 * constructor writes the settings file and any extra files into its temporary home. It can also
 * write a cue image and name it with --drive. It then installs a fresh settings object and genre
 * table as the process-wide instances, and only after that calls GuiApplication::Start. End undoes
 * this in reverse order: the window, the application, then the two instances.
 */
#include "gui/GuiTestSupport.h"

#include <QPixmap>
#include <QTest>

#include <filesystem>

#include "app/gui/mainwindow/TrackList.h"
#include "core/Paths.h"

namespace guitest {

using namespace plym::image;

DiscLayout SmallDisc() {
  DiscLayout d;
  d.title = "Test Album";
  d.performer = "Test Artist";
  d.tracks = {{300, TrackContent::Music, 0.5, "Alpha / Beta", ""},
              {225, TrackContent::Noise, 0.6, "Gamma / Delta", ""},
              {150, TrackContent::Music, 0.4, "Epsilon / Zeta", ""}};
  return d;
}

Session::Session(const SessionOptions& o) {
  plym::test::WriteFile(m_home / "Plym Audio CD Ripper.ini",
                        "[General]\nMP3OutputDir=" + m_home / "out/" + "\nTempDir=" + m_home / "tmp/" + "\n" + o.ini);
  // Written after the settings file, so an entry named like it replaces it whole; RestartWith
  // relies on this to carry a finished session's settings into a new home.
  for (const auto& [name, content] : o.files) {
    std::filesystem::create_directories(std::filesystem::path(m_home / name).parent_path());
    plym::test::WriteFile(m_home / name, content);
  }
  std::vector<std::string> args = {"--home", m_home.path()};
  if (o.withDisc) {
    std::string error;
    if (!WriteCueImage(o.layout, cue(), &error)) qFatal("cannot write the disc image: %s", error.c_str());
    args.insert(args.end(), {"--drive", cue()});
  }
  args.insert(args.end(), o.extraArgs.begin(), o.extraArgs.end());
  // Fresh process-wide settings and genres, as a new process has them.
  plym::SetAppPath(m_home.path());
  m_config = std::make_unique<CConfig>();
  SetConfigInstance(m_config.get());
  m_genres = std::make_unique<CGenreTable>();
  SetGenreTableInstance(m_genres.get());
  QStringList qargs;
  for (const std::string& a : args) qargs << QString::fromStdString(a);
  m_app = std::make_unique<GuiApplication>();
  m_status = m_app->Start(qargs);
  if (window()) {
    window()->activateWindow();
    (void)QTest::qWaitForWindowExposed(window());
  }
}

Session::~Session() { End(); }

// Returns at once when the application is gone, so calling End and then letting the destructor run
// ends the program only once.
void Session::End() {
  if (!m_app) return;
  if (MainWindow* w = window()) w->close();
  QApplication::processEvents();
  m_app.reset();
  // The global pointers are cleared before the objects they point to are freed.
  SetGenreTableInstance(nullptr);
  SetConfigInstance(nullptr);
  m_genres.reset();
  m_config.reset();
}

void SaveShot(QWidget* dialog) {
  const QString dir = qEnvironmentVariable("PLYM_GUI_SHOTS");
  if (dir.isEmpty()) return;
  QApplication::processEvents();  // laid out and painted once
  dialog->grab().save(dir + "/" + QString(dialog->metaObject()->className()) + ".png");
}

bool Session::WaitForTracks() {
  MainWindow* w = window();
  return w && QTest::qWaitFor([w] { return w->Tracks()->topLevelItemCount() > 0; }, 15000);
}

}  // namespace guitest
