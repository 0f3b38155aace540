// The main window over a disc image read through the real Drelo.so: start-up, the command table in
// the menus, renaming and ripping, profiles and the hand-over of a later start.
#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "app/gui/mainwindow/TrackList.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "gui/GuiTestSupport.h"
#include "models/MainCommands.h"

using guitest::Session;

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // The action of a command among a menu's items, submenus included.
  static QAction* MenuAction(const QList<QAction*>& actions, int id) {
    // The search is depth first: it checks each action's commandId property, then looks inside
    // that action's submenu before moving on, so the first match in menu order is returned.
    for (QAction* a : actions) {
      if (a->property("commandId").toInt() == id) return a;
      if (a->menu())
        if (QAction* found = MenuAction(a->menu()->actions(), id)) return found;
    }
    // No action in this menu tree carries the id; callers turn this into a test failure through
    // QVERIFY.
    return nullptr;
  }

 private slots:
  void startShowsAlbumAndTracks() {
    // The timer covers building the session and waiting for the track list, so the logged time
    // includes reading the disc.
    QElapsedTimer clock;
    clock.start();
    Session s;
    QVERIFY(s.started());
    // Every later check reads the track list, so the test goes no further unless WaitForTracks
    // succeeds.
    QVERIFY(s.WaitForTracks());
    qInfo("start to tracks shown: %lld ms", static_cast<long long>(clock.elapsed()));
    MainWindow* w = s.window();
    QCOMPARE(w->windowTitle(), QString("Plym Audio CD Ripper"));
    // The disc shows three rows. Column 1 holds the two-digit track number, and column 5 holds the
    // rip status, which is "-" before anything has been ripped.
    QCOMPARE(w->Tracks()->topLevelItemCount(), 3);
    QCOMPARE(w->Tracks()->topLevelItem(0)->text(0), QString("Alpha / Beta"));
    QCOMPARE(w->Tracks()->topLevelItem(2)->text(1), QString("03"));
    QCOMPARE(w->Tracks()->topLevelItem(1)->text(5), QString("-"));
    QCOMPARE(w->View().Fields().album, std::string("Test Album"));
    QCOMPARE(w->View().State(), ViewState::Idle);
    QCOMPARE(int(w->SelectedRows().size()), 3);  // SelectAllCDTracks
  }

  void everyCommandIsInTheMenusWithItsRule() {
    Session s;
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    // Each table entry must have a menu item with its id, and that item's text and shortcut must
    // equal what CommandLabel and CommandAccelerator derive from the entry's single text string.
    for (const MainCommand& c : MainCommandTable()) {
      QAction* a = MenuAction(w->menuBar()->actions(), c.id);
      QVERIFY2(a, qPrintable(QString("command %1 not in the menus").arg(c.id)));
      QCOMPARE(a->text(), QString::fromStdString(CommandLabel(c.text)));
      QCOMPARE(a->shortcut(), QKeySequence(QString::fromStdString(CommandAccelerator(c.text))));
    }
    // Enabled in state 1 with tracks; the windows of later work are present but disabled.
    for (int id : {cmd::kExtractWav, cmd::kExtractCompressed, cmd::kExtractSection, cmd::kReadRemoteCddb,
                   cmd::kCaseUpper, cmd::kEject, cmd::kStatusDetails, cmd::kSystemInfo, cmd::kConvertWav,
                   cmd::kDecodeToWav, cmd::kAddRiffWav, cmd::kWinampPlugins, cmd::kPlay, cmd::kRecord,
                   cmd::kSettings, cmd::kCDSettings})
      QVERIFY2(w->Action(id)->isEnabled(), qPrintable(QString::number(id)));
    for (int id : {cmd::kStop, cmd::kPause, cmd::kNext, cmd::kDeleteProfile, cmd::kReadWinampDB})
      QVERIFY2(!w->Action(id)->isEnabled(), qPrintable(QString::number(id)));
    // A disabled command says why, in the status bar and in its button's tooltip.
    QCOMPARE(w->Action(cmd::kReadWinampDB)->statusTip(),
             QString("Set the folder of the Winamp CD database in the settings first."));
    // The tooltip keeps its usual text and adds the reason after a newline, so only the ending is
    // compared.
    QVERIFY(w->Action(cmd::kDeleteProfile)->toolTip().endsWith("\nThe Default profile cannot be deleted."));
    // An enabled command carries an empty status tip.
    QCOMPARE(w->Action(cmd::kExtractCompressed)->statusTip(), QString());
    // The context menu offers the ripping commands.
    QVERIFY(MenuAction(w->ContextMenu()->actions(), cmd::kExtractCompressed));
  }

  // The handler captures received by reference, so it is registered again with an empty handler
  // before received goes out of scope.
  void registeredHandlerEnablesACommandAndTakesDroppedFiles() {
    QStringList received;
    RegisterGuiCommand(cmd::kConvertWav, [&](GuiCommandContext& c) { received = c.files; });
    {
      Session s;
      QVERIFY(s.WaitForTracks());
      QVERIFY(s.window()->Action(cmd::kConvertWav)->isEnabled());
      // A later start of the program in the same program directory hands its files over.
      GuiApplication second;
      // The second GuiApplication is given the same home through --home, and Start returns 0.
      // QTRY_COMPARE then runs the event loop until the first instance's handler has received both
      // paths in order, with the space in the first one kept.
      QCOMPARE(second.Start({"--home", QString::fromStdString(s.home()), "/a b.wav", "c.flac"}), 0);
      QTRY_COMPARE(received, (QStringList{"/a b.wav", "c.flac"}));
    }
    RegisterGuiCommand(cmd::kConvertWav, {});
  }

  void renameThenRipUsesTheNewTitle() {
    Session s("EncoderType=17\n");
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    // The key clicks below need an active window to arrive.
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->Tracks()->setCurrentItem(w->Tracks()->topLevelItem(1));
    QTest::keyClick(w->Tracks(), Qt::Key_F2);
    QLineEdit* editor = nullptr;
    // The inline editor that F2 opens is created later, so the test polls for it.
    QTRY_VERIFY((editor = w->Tracks()->findChild<QLineEdit*>()) != nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "Renamed Song");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(w->Tracks()->topLevelItem(1)->text(0), QString("Renamed Song"));

    // Only the second row is selected, so the rip touches only that row and the first row keeps
    // "-".
    w->Tracks()->clearSelection();
    w->Tracks()->topLevelItem(1)->setSelected(true);
    QTest::keyClick(w, Qt::Key_F9);
    QTRY_VERIFY(w->Job() != nullptr);
    QCOMPARE(w->View().State(), ViewState::Job);
    QVERIFY(!w->Action(cmd::kExtractCompressed)->isEnabled());
    // The rip gets up to 60 s to finish, and Job() going back to null marks its end.
    QTRY_VERIFY_WITH_TIMEOUT(w->Job() == nullptr, 60000);
    QCOMPARE(w->View().State(), ViewState::Idle);
    QCOMPARE(w->Tracks()->topLevelItem(1)->text(5), QString("OK"));
    QCOMPARE(w->Tracks()->topLevelItem(0)->text(5), QString("-"));
    // The output name combines the track number with the edited title.
    QVERIFY(plym::FileExists(s / "out/02-Renamed Song.flac"));
  }

  void profileDeleteIsDisabledOnDefault() {
    Session s;
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    QVERIFY(!w->Action(cmd::kDeleteProfile)->isEnabled());
    // Saving the current settings as "Loud" writes Loud.prf.ini into the session home. The window
    // only re-evaluates which commands are enabled after SettingsChanged.
    QVERIFY(Config().SaveCurrentToProfile("Loud"));
    w->SettingsChanged();
    QTRY_VERIFY(w->Action(cmd::kDeleteProfile)->isEnabled());
    // RunCommand completes the deletion before it returns, so the file is already gone and the
    // command is disabled again.
    QVERIFY(w->RunCommand(cmd::kDeleteProfile));
    QVERIFY(!plym::FileExists(s / "Loud.prf.ini"));
    QVERIFY(!w->Action(cmd::kDeleteProfile)->isEnabled());
  }

  // The menu's "Submission Options" is the settings sheet's dialog: OK stores and saves at once.
  void submissionOptionsAreSavedFromTheMenu() {
    Session s;
    QVERIFY(s.WaitForTracks());
    bool shown = false;
    // The handler is installed before RunCommand because the checks after RunCommand expect the
    // dialog to have opened and closed inside that call.
    guitest::WhenShown<QDialog>([&](QDialog* dlg) {
      shown = dlg->property("dialogId").toInt() == 164;
      for (QLineEdit* e : dlg->findChildren<QLineEdit*>())
        if (e->property("controlId").toInt() == 1203) {
          e->selectAll();
          QTest::keyClicks(e, "https://submit.example.org");  // typed, as a user does
        }
      // Clicking the button whose controlId is 1 closes the dialog and stores the typed value.
      for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->property("controlId").toInt() == 1) b->click();
    });
    QVERIFY(s.window()->RunCommand(cmd::kSubmitOptions));
    QVERIFY(shown);
    // Both the Config in memory and the ini file on disk must hold the new address, with no
    // separate save step.
    QCOMPARE(QString::fromStdString(Config().CDDBHSubmitAddr), QString("https://submit.example.org"));
    QVERIFY(plym::test::ReadFile(s / "Plym Audio CD Ripper.ini").find("https://submit.example.org") != std::string::npos);
  }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
