// Sound in the desktop program: the main window's CD transport (over the library double's drive
// with its own player), the recording dialog against a private sound server, and the media player
// process with a second "-play -add" start handing it files.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include "app/gui/dialogs/RecordFiles.h"
#include "app/gui/mainwindow/TrackList.h"
#include "app/gui/player/MediaPlayerWindow.h"
#include "core/Paths.h"
#include "disc/DreloLibrary.h"
#include "gui/GuiTestSupport.h"
#include "support/PulseTestServer.h"

using guitest::Session;
using guitest::WhenShown;

namespace {

template <class T>
T* Control(QWidget* parent, int id) {
  for (T* w : parent->findChildren<T*>())
    if (w->property("controlId").toInt() == id) return w;
  return nullptr;
}

}  // namespace

class SoundTest : public QObject {
  Q_OBJECT

 private slots:
  void transportPlaysTheQueueAndTheDiscMayGo() {
    plym::test::ScopedTempDir scripts;
    const std::string drive = scripts / "player.drive";
    // Three tracks of 20 s that the drive's own player plays at real speed.
    plym::test::WriteFile(drive, "track 1 audio 0\ntrack 2 audio 1500\ntrack 3 audio 3000\nleadout 4500\nplayer 75\n");
    qputenv("PLYM_DRELO", QByteArray::fromStdString(plym::test::BinDir() + "/DreloScript.so"));
    {
      guitest::SessionOptions o;
      o.withDisc = false;
      o.extraArgs = {"--drive", drive};
      Session s(o);
      QVERIFY(s.WaitForTracks());
      MainWindow* w = s.window();
      QVERIFY(w->Action(cmd::kPlay)->isEnabled());
      QVERIFY(!w->Action(cmd::kStop)->isEnabled());
      QVERIFY(w->RunCommand(cmd::kPlay));
      QCOMPARE(w->View().State(), ViewState::Playing);
      QVERIFY(w->Action(cmd::kStop)->isEnabled());
      QVERIFY(w->Action(cmd::kNext)->isEnabled());
      QVERIFY(!w->Action(cmd::kPlay)->isEnabled());
      QTRY_VERIFY(StatusLine(w).startsWith("Playing track 1 (00:00:0"));
      QVERIFY(w->RunCommand(cmd::kNext));
      QVERIFY(w->RunCommand(cmd::kNext));
      QTRY_VERIFY(StatusLine(w).startsWith("Playing track 3"));
      QTRY_VERIFY(!w->Action(cmd::kNext)->isEnabled());  // the last track of the queue
      QVERIFY(w->RunCommand(cmd::kPause));
      QTRY_VERIFY(StatusLine(w).endsWith("Paused"));
      QVERIFY(w->RunCommand(cmd::kStop));
      QCOMPARE(w->View().State(), ViewState::Idle);

      QVERIFY(w->RunCommand(cmd::kPlay));
      DreloLib().Eject(true);  // the disc is pulled out while it plays
      QTRY_COMPARE(w->View().State(), ViewState::NoDisc);
      QCOMPARE(w->Tracks()->topLevelItemCount(), 0);
      QTRY_VERIFY(!StatusLine(w).startsWith("Playing"));
    }
    qunsetenv("PLYM_DRELO");
  }

  void recordingDialogRecordsAndKeepsTheChoices() {
    plym::test::PulseTestServer server;
    if (!server.Running()) QSKIP(("no private sound server: " + server.Problem()).c_str());
    Session s;
    QVERIFY(s.WaitForTracks());
    bool checked = false;
    WhenShown<RecordFiles>([&](RecordFiles* d) {
      checked = true;
      QCOMPARE(d->windowTitle(), QString("Record from Analog Input"));
      QCOMPARE(Control<QComboBox>(d, 1109)->currentText(), QString("44100"));
      QCOMPARE(Control<QLineEdit>(d, 1119)->text(), QString("Record"));
      QVERIFY(!Control<QSpinBox>(d, 1135)->isEnabled());
      QComboBox* device = Control<QComboBox>(d, 1133);
      QCOMPARE(device->count(), 2);
      device->setCurrentIndex(1);  // the null sink's monitor
      QCOMPARE(d->StatusText(), QString("Idle"));
      Control<QPushButton>(d, 1131)->click();
      QTRY_COMPARE_WITH_TIMEOUT(d->StatusText(), QString("Recorded 1 seconds"), 10000);
      QVERIFY(Control<QPushButton>(d, 1104)->isEnabled());
      Control<QPushButton>(d, 1104)->click();
      QTRY_COMPARE(d->StatusText(), QString("Idle"));
      QTRY_COMPARE(Control<QSpinBox>(d, 1208)->value(), 1);  // the next recording's number
      QVERIFY(Control<QPushButton>(d, 1131)->isEnabled());
      Control<QPushButton>(d, 2)->click();
    });
    QVERIFY(s.window()->RunCommand(cmd::kRecord));
    QVERIFY(checked);
    QVERIFY(plym::FileExists(Config().GetRecOutputDir() + "Record-0.wav"));
    QCOMPARE(Config().RecordingDevice, 1);
  }

  void playerProcessTakesTheFilesOfALaterStart() {
    plym::test::PulseTestServer server;
    if (!server.Running()) QSKIP(("no private sound server: " + server.Problem()).c_str());
    plym::test::ScopedTempDir dir;
    plym::test::WriteWav(dir / "a.wav", plym::test::SineWave(44100 * 30, 441, 4000), 44100, 2);
    plym::test::WriteWav(dir / "b.wav", plym::test::SineWave(44100, 441, 4000), 44100, 2);
    guitest::SessionOptions o;
    o.withDisc = false;
    o.extraArgs = {"/PLAY", dir / "a.wav"};
    Session s(o);
    auto* player = guitest::FindTopLevel<MediaPlayerWindow>();
    QVERIFY(player);
    QCOMPARE(player->windowTitle(), QString::fromStdString(std::string("Plym Player, version ") + ProgramVersion()));
    QTRY_VERIFY(player->Model().IsPlaying());
    QTRY_VERIFY(player->TimeText().startsWith("00:0") && player->TimeText().endsWith(" / 00:30"));

    // A second start of the program with /PLAY /ADD hands its file over and ends.
    QProcess second;
    second.start(QString::fromStdString(plym::test::BinDir() + "/plym-ripper"),
                 {"--home", QString::fromStdString(s.home()), "/PLAY", "/ADD", QString::fromStdString(dir / "b.wav")});
    QTRY_COMPARE_WITH_TIMEOUT(player->Model().Playlist().size(), size_t(2), 10000);
    // The running player answers the hand-over from its event loop: wait with the loop running.
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(player->Model().Playlist()[1], dir / "b.wav");
    QCOMPARE(player->Model().Current(), 0);  // the playing file goes on
  }

 private:
  static QString StatusLine(MainWindow* w) {
    const QString text = w->StatusText();
    return text.startsWith("Playing") || text.startsWith("Seeking") ? text : QString();
  }
};

QTEST_MAIN(SoundTest)
#include "SoundTest.moc"
