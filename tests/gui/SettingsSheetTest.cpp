// The settings sheet through the main window's commands: OK saves what was changed on every page,
// Cancel leaves the settings file byte for byte as it was, and each command opens its own tab.
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <QListWidget>

#include "app/gui/settings/PageView.h"
#include "app/gui/settings/ReadOffsetDlg.h"
#include "app/gui/settings/SettingsSheet.h"
#include "core/IniFile.h"
#include "disc/DreloLibrary.h"
#include "metadata/AccurateRip.h"
#include "gui/GuiTestSupport.h"
#include "models/settings/CDDrivePage.h"
#include "models/settings/EncoderPage.h"
#include "models/settings/FilenamePage.h"
#include "models/settings/GenericPage.h"
#include "models/settings/LocalCddbPage.h"
#include "models/settings/RemoteCddbPage.h"
#include "support/HttpTestServer.h"
#include "support/KeyDisc.h"

using guitest::Session;
using guitest::WhenShown;
using namespace plym::settings;

namespace {

// The tab is selected before its view is requested because View can return null. The result is
// nullptr when there is no view or the control is not a W, and callers dereference it without a
// check.
template <class W>
W* ControlOn(SettingsSheet* sheet, int page, int id) {
  sheet->Tabs()->setCurrentIndex(page);
  PageView* view = sheet->View(page);
  return view ? qobject_cast<W*>(view->Control(id)) : nullptr;
}

// Select-all followed by Delete clears the old text through key events, so the edit reacts as it
// does to real typing.
void Type(QLineEdit* edit, const QString& text) {
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Delete);
  QTest::keyClicks(edit, text);
}

// One edit on each page, made through its widgets the way a user makes it.
void EditEveryPage(SettingsSheet* sheet) {
  Type(ControlOn<QLineEdit>(sheet, kGenericPage, kEncodedBy), "Plym tester");
  Type(ControlOn<QLineEdit>(sheet, kFilenamePage, kFileFormat), "%1 - %2");
  ControlOn<QCheckBox>(sheet, kCDDrivePage, kEjectWhenFinished)->click();
  // In the OK test, combo index 4 is saved as ThreadPriority=2.
  ControlOn<QComboBox>(sheet, kEncoderPage, kThreadPriority)->setCurrentIndex(4);
  ControlOn<QCheckBox>(sheet, kLocalCddbPage, kDosTextFiles)->click();
  Type(ControlOn<QLineEdit>(sheet, kRemoteCddbPage, kEmailAddress), "tester@example.org");
}

// The first QDialogButtonBox found under the sheet is used.
void Press(SettingsSheet* sheet, QDialogButtonBox::StandardButton which) {
  sheet->findChild<QDialogButtonBox*>()->button(which)->click();
}

}  // namespace

class SettingsSheetTest : public QObject {
  Q_OBJECT

 private slots:
  void okSavesTheEditsOfEveryPage() {
    // These keys start at 0, so each edit on a page shows up as a changed value in the saved file.
    Session s(std::string("ThreadPriority=0\nEjectWhenFinished=0\nCDDBWriteAsDosFile=0\n"));
    QVERIFY(s.WaitForTracks());
    int startTab = -1;
    bool allPages = false;
    // The callback runs while the sheet is open inside RunCommand, and pressing OK ends that call.
    WhenShown<SettingsSheet>([&](SettingsSheet* sheet) {
      startTab = sheet->Tabs()->currentIndex();
      EditEveryPage(sheet);
      allPages = true;
      // After every tab has been visited, each page must have a view.
      for (int i = 0; i < kSheetPageCount; ++i) allPages &= sheet->View(i) != nullptr;
      Press(sheet, QDialogButtonBox::Ok);
    });
    QVERIFY(s.window()->RunCommand(cmd::kSettings));
    // The settings command opens the sheet on the encoder page, while the CD settings command
    // opens it on the drive page.
    QCOMPARE(startTab, int(kEncoderPage));
    QVERIFY(allPages);
    // The file is read again from disk, so these values are what OK wrote.
    CIniFile saved(s / "Plym Audio CD Ripper.ini");
    QCOMPARE(saved.GetValue("General", "ID3EncodedBy", std::string()), std::string("Plym tester"));
    QCOMPARE(saved.GetValue("General", "FileFormatString", std::string()), std::string("%1 - %2"));
    QCOMPARE(saved.GetValue("General", "EjectWhenFinished", -1), 1);
    QCOMPARE(saved.GetValue("General", "ThreadPriority", -1), 2);
    QCOMPARE(saved.GetValue("General", "CDDBWriteAsDosFile", -1), 1);
    // The key name is the one the sheet writes, spelled as it stands.
    QCOMPARE(saved.GetValue("General", "CDDDEmailAddress", std::string()), std::string("tester@example.org"));
    QCOMPARE(Config().ThreadPriority, 2);
  }

  void cancelLeavesTheSettingsFileAsItWas() {
    Session s(std::string("ThreadPriority=0\nEjectWhenFinished=0\n"));
    QVERIFY(s.WaitForTracks());
    const std::string path = s / "Plym Audio CD Ripper.ini";
    // The file's whole content is kept before the sheet opens, so Cancel can be checked byte for
    // byte.
    const std::string before = plym::test::ReadFile(path);
    int startTab = -1;
    WhenShown<SettingsSheet>([&](SettingsSheet* sheet) {
      startTab = sheet->Tabs()->currentIndex();
      // The drive page hands values to the CD library too: a changed speed must come back.
      ControlOn<QSpinBox>(sheet, kCDDrivePage, kSpeed)->setValue(8);
      EditEveryPage(sheet);
      Press(sheet, QDialogButtonBox::Cancel);
    });
    QVERIFY(s.window()->RunCommand(cmd::kCDSettings));
    QCOMPARE(startTab, int(kCDDrivePage));
    QCOMPARE(plym::test::ReadFile(path), before);
    // Cancel restores the Config in memory as well as the file.
    QCOMPARE(Config().ThreadPriority, 0);
    QCOMPARE(Config().EjectWhenFinished, 0);
  }

  // "Detect read offset" on the CD Drive page, with a drive of the library double that reads 667
  // samples early and a dBAR server on 127.0.0.1 that knows the disc: the offset found goes into
  // the page, and OK keeps it with the drive.
  void detectReadOffsetFillsThePageAndOkKeepsIt() {
    // The drive script lives in this directory, which must outlast the session declared in the
    // inner scope.
    plym::test::ScopedTempDir scripts;
    plym::test::HttpTestServer server;
    const std::string drive = scripts / "drive.txt";
    // The track starts and the leadout here are the same values as the starts array below, so the
    // reference audio matches what the scripted drive returns.
    plym::test::WriteFile(drive, "track 1 audio 0\ntrack 2 audio 1000\ntrack 3 audio 1700\nleadout 2400\n"
                                 "samples noise\nreadoffset 667\n");
    // PLYM_DRELO is set before the session starts and cleared only after the inner scope has
    // destroyed it.
    qputenv("PLYM_DRELO", QByteArray::fromStdString(plym::test::BinDir() + "/DreloScript.so"));
    {
      guitest::SessionOptions o;
      // The session starts without its usual disc, so the disc comes from the script given with
      // --drive.
      o.withDisc = false;
      o.ini = "[AccurateRip]\nAccurateRipServer=" + server.Url("/ar") + "\n";
      o.extraArgs = {"--drive", drive};
      Session s(o);
      QVERIFY(s.WaitForTracks());
      // The disc ids are computed from the album as the window read it, so the server's answer
      // matches the disc being checked.
      const AccurateRipDiscIds ids = AccurateRipIdsOf(s.window()->View().Album());
      const int32_t starts[] = {0, 1000, 1700, 2400};
      std::vector<plym::test::DbarTrack> tracks;
      for (int t = 0; t < 3; ++t) {
        // Track t spans starts[t] to starts[t+1]. For example, track 2 starts at 1000 and is 700
        // long.
        const std::string pcm = plym::test::ScriptNoiseAudio(starts[t], starts[t + 1] - starts[t]);
        tracks.push_back({4, 1, plym::test::ReferenceFrame450(pcm)});
      }
      // The server's reply is set after the disc has been read but before detection can ask for
      // it.
      server.Serve("200 OK", plym::test::DbarChunk(ids.id1, ids.id2, ids.cddbId, tracks));

      QStringList rows;
      int start = 0, end = 0;
      WhenShown<SettingsSheet>([&](SettingsSheet* sheet) {
        // This handler is registered before the Detect button is clicked, because the dialog opens
        // and closes inside that click.
        WhenShown<ReadOffsetDlg>([&](ReadOffsetDlg* dialog) {
          // Detection gets up to 20 s to finish and list at least one result.
          QTRY_VERIFY_WITH_TIMEOUT(dialog->Finished() && dialog->List()->count() > 0, 20000);
          for (int i = 0; i < dialog->List()->count(); ++i) rows << dialog->List()->item(i)->text();
          guitest::SaveShot(dialog);
          for (QPushButton* b : dialog->findChildren<QPushButton*>())
            if (b->property("controlId").toInt() == 1) b->click();  // "Use Offset"
        });
        ControlOn<QPushButton>(sheet, kCDDrivePage, kDetectOffset)->click();
        // The spin boxes are read after the dialog has closed, and both hold the chosen offset.
        start = ControlOn<QSpinBox>(sheet, kCDDrivePage, kStartOffset)->value();
        end = ControlOn<QSpinBox>(sheet, kCDDrivePage, kEndOffset)->value();
        guitest::SaveShot(sheet);
        Press(sheet, QDialogButtonBox::Ok);
      });
      QVERIFY(s.window()->RunCommand(cmd::kCDSettings));
      QCOMPARE(rows, QStringList{"+667 samples (certain: 3 tracks agree, confidence 12)"});
      QCOMPARE(start, 667);
      QCOMPARE(end, 667);
      // The parameters are zeroed first, and GetDriveParams reads back what OK handed to the
      // library.
      DR_DriveParams p{};
      QCOMPARE(DreloLib().GetDriveParams(p), DR_OK);
      QCOMPARE(p.nStartOffset, 667);
      QCOMPARE(p.nEndOffset, 667);
    }
    qunsetenv("PLYM_DRELO");
  }

  void aRangeErrorKeepsTheSheetOpenOnItsPage() {
    Session s(std::string("bNormTrack=1\n"));
    QVERIFY(s.WaitForTracks());
    bool stayedOpen = false;
    int tab = -1;
    WhenShown<SettingsSheet>([&](SettingsSheet* sheet) {
      // Leave the generic page with a normalization factor it does not accept.
      sheet->Tabs()->setCurrentIndex(kGenericPage);
      // The value is set on the model directly, Sync pushes it into the page's widgets, and then
      // the tab is switched away from the page.
      sheet->Model().Generic().SetValue(kLNormFactor, 0);
      sheet->View(kGenericPage)->Sync();
      sheet->Tabs()->setCurrentIndex(kEncoderPage);
      // The message box appears while OK is being pressed, so its handler must be in place before
      // Press.
      WhenShown<QMessageBox>([](QMessageBox* box) { box->accept(); });
      Press(sheet, QDialogButtonBox::Ok);
      // After the range error, the sheet is still visible and has moved back to the page that
      // holds the bad value.
      stayedOpen = sheet->isVisible();
      tab = sheet->Tabs()->currentIndex();
      // Cancel closes the sheet so that RunCommand can return.
      Press(sheet, QDialogButtonBox::Cancel);
    });
    QVERIFY(s.window()->RunCommand(cmd::kSettings));
    QVERIFY(stayedOpen);
    QCOMPARE(tab, int(kGenericPage));
  }
};

QTEST_MAIN(SettingsSheetTest)
#include "SettingsSheetTest.moc"
