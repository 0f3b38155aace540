// Where the disc comes from, chosen in the window: File > Open Disc Image..., a sheet dropped on the
// window, the drive box and Select Drive, a later start naming another drive; and the window
// coming back as the user left it. Images are read through the real Drelo.so.
#include <QComboBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QToolBar>
#include <QUrl>

#include "app/gui/dialogs/SelectDriveDlg.h"
#include "app/gui/mainwindow/TrackList.h"
#include "core/Paths.h"
#include "gui/GuiTestSupport.h"

using guitest::Session;
using guitest::WhenShown;

namespace {

// A second disc: two tracks of another album.
std::string WriteSecondDisc(const std::string& path) {
  plym::image::DiscLayout d = guitest::SmallDisc();
  d.title = "Second Album";
  d.tracks.pop_back();
  std::string error;
  if (!plym::image::WriteCueImage(d, path, &error)) qFatal("cannot write the disc image: %s", error.c_str());
  return path;
}

bool ShowsAlbum(MainWindow* w, const std::string& album, int tracks) {
  return QTest::qWaitFor([&] {
    return w->View().Fields().album == album && w->Tracks()->topLevelItemCount() == tracks;
  }, 15000);
}

QStringList DriveBoxTexts(MainWindow* w) {
  QStringList texts;
  for (int i = 0; i < w->DriveBox()->count(); ++i) texts << w->DriveBox()->itemText(i);
  return texts;
}

// The settings file of a session that has ended, as the start of a new one in another home finds it.
guitest::SessionOptions RestartWith(const Session& ended, bool withDisc = false) {
  guitest::SessionOptions o;
  o.withDisc = withDisc;
  o.files = {{"Plym Audio CD Ripper.ini", plym::test::ReadFile(ended / "Plym Audio CD Ripper.ini")}};
  return o;
}

void Drop(QWidget* target, const QString& file) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(file)});
  QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  static_cast<QObject*>(target)->event(&drop);  // as the window gets a drop from the desktop
}

}  // namespace

class DiscSourcesTest : public QObject {
  Q_OBJECT

 private slots:
  // File > Open Disc Image...: the image becomes the drive, the drive box lists it among the
  // recent images, and the next start of the program comes back to it.
  void openedImageIsTheDriveAndStaysSo() {
    auto first = std::make_unique<Session>();
    QVERIFY(first->WaitForTracks());
    MainWindow* w = first->window();
    const std::string second = WriteSecondDisc(*first / "second.cue");
    QVERIFY(w->Action(cmd::kOpenImage)->isEnabled());
    // The command asks with a file dialog for disc images, in the folder of the newest image; the
    // file it returns goes to OpenImage. (The dialog's own selection is not driven here: on the
    // offscreen platform it never takes a file set by selectFile.)
    bool asked = false;
    WhenShown<QFileDialog>([&](QFileDialog* dlg) {
      asked = dlg->nameFilters().first().contains("*.cue") && dlg->fileMode() == QFileDialog::ExistingFile &&
              dlg->directory().absolutePath() == QFileInfo(QString::fromStdString(second)).absolutePath();
      dlg->reject();
    });
    QVERIFY(w->RunCommand(cmd::kOpenImage));
    QVERIFY(asked);
    w->OpenImage(QString::fromStdString(second));
    QVERIFY(ShowsAlbum(w, "Second Album", 2));
    QTRY_COMPARE(w->DriveBox()->currentText(), QString("second.cue (image)"));
    QVERIFY(DriveBoxTexts(w).contains("disc.cue (image)"));
    QCOMPARE(DriveBoxTexts(w).last(), QString("Open Disc Image..."));
    QCOMPARE(w->DriveBox()->itemData(w->DriveBox()->currentIndex(), Qt::ToolTipRole).toString(),
             QString::fromStdString(second));
    first->End();
    QVERIFY(plym::test::ReadFile(*first / "Plym Audio CD Ripper.ini").find("ActiveDrive=" + second) != std::string::npos);

    Session again(RestartWith(*first));
    QVERIFY(ShowsAlbum(again.window(), "Second Album", 2));
  }

  // A cue sheet dropped on the window is opened as the drive (sound files go to the conversion); a
  // file that is no readable image is reported and the drive stays.
  void droppedSheetOpensAndABadOneIsRefused() {
    Session s;
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    Drop(w, QString::fromStdString(WriteSecondDisc(s / "dropped.cue")));
    QVERIFY(ShowsAlbum(w, "Second Album", 2));

    plym::test::WriteFile(s / "broken.cue", "FILE \"missing.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    QString warning;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      warning = box->text();
      box->accept();
    });
    w->OpenImage(QString::fromStdString(s / "broken.cue"));
    QTRY_VERIFY(!warning.isEmpty());
    QVERIFY2(warning.contains("broken.cue"), qPrintable(warning));
    QTRY_COMPARE(w->DriveBox()->currentText(), QString("dropped.cue (image)"));
    QVERIFY(!DriveBoxTexts(w).contains("broken.cue (image)"));
    QCOMPARE(w->View().Fields().album, std::string("Second Album"));
  }

  // Options > Select the active CD Drive lists the drives and images; choosing one switches to it.
  void selectDriveSwitchesBack() {
    Session s;
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    w->OpenImage(QString::fromStdString(WriteSecondDisc(s / "second.cue")));
    QVERIFY(ShowsAlbum(w, "Second Album", 2));
    QStringList listed;
    WhenShown<SelectDriveDlg>([&](SelectDriveDlg* dlg) {
      for (int i = 0; i < dlg->List()->count(); ++i) listed << dlg->List()->item(i)->text();
      QCOMPARE(dlg->List()->currentItem()->text(), QString("second.cue (image)"));
      dlg->List()->setCurrentItem(dlg->List()->findItems("disc.cue (image)", Qt::MatchExactly).value(0));
      dlg->accept();
    });
    QVERIFY(w->RunCommand(cmd::kSelectDrive));
    QVERIFY(listed.contains("disc.cue (image)"));
    QVERIFY(ShowsAlbum(w, "Test Album", 3));
    QTRY_COMPARE(w->DriveBox()->currentText(), QString("disc.cue (image)"));
  }

  // A later start of the program naming another disc image switches the running window to it.
  void laterStartSwitchesTheWindow() {
    Session s;
    QVERIFY(s.WaitForTracks());
    const std::string second = WriteSecondDisc(s / "second.cue");
    GuiApplication later;
    QCOMPARE(later.Start({"--home", QString::fromStdString(s.home()), "--drive", QString::fromStdString(second)}), 0);
    QVERIFY(ShowsAlbum(s.window(), "Second Album", 2));
    QTRY_COMPARE(s.window()->DriveBox()->currentText(), QString("second.cue (image)"));
  }

  // Size, place, toolbars and the track list's column widths come back at the next start.
  void windowComesBackAsLeft() {
    auto first = std::make_unique<Session>();
    QVERIFY(first->WaitForTracks());
    MainWindow* w = first->window();
    w->setGeometry(60, 50, 760, 520);
    QToolBar* transport = w->findChild<QToolBar*>("transportToolBar");
    QVERIFY(transport);
    transport->hide();
    w->Tracks()->SetUserWidths({300, 40, 80, 80, 80, 100});
    QApplication::processEvents();
    const int nameWidth = w->Tracks()->columnWidth(0);
    first->End();
    const std::string ini = plym::test::ReadFile(*first / "Plym Audio CD Ripper.ini");
    for (const char* key : {"[RipperFrame]", "FrameWndLeft=60", "FrameWndTop=50", "FrameWndRight=820",
                            "FrameWndBottom=570", "[MainFrmBarSettings]", "TrackListColumns="})
      QVERIFY2(ini.find(key) != std::string::npos, key);

    Session again(RestartWith(*first, true));
    QVERIFY(again.WaitForTracks());
    MainWindow* back = again.window();
    QCOMPARE(back->size(), QSize(760, 520));
    QVERIFY(back->findChild<QToolBar*>("transportToolBar")->isHidden());
    QVERIFY(back->findChild<QToolBar*>("driveToolBar")->isVisible());
    QVERIFY(std::abs(back->Tracks()->columnWidth(0) - nameWidth) <= 2);
  }
};

QTEST_MAIN(DiscSourcesTest)
#include "DiscSourcesTest.moc"
