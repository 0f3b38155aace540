// Jobs, lookups and translations through the main window: AutoRip, the case commands, a remote
// lookup with its match choice against a loopback CDDB server, a language file, and the disc going
// away or the window closing while a job runs (the library double's slow reads keep the job busy).
#include <algorithm>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <filesystem>

#include "app/gui/dialogs/CDdbDlg.h"
#include "app/gui/dialogs/CompareDlg.h"
#include "app/gui/dialogs/CopyDlg.h"
#include "app/gui/dialogs/EmailDlg.h"
#include "app/gui/dialogs/MatchDlg.h"
#include "app/gui/dialogs/OverwriteDlg.h"
#include "app/gui/dialogs/SectionDlg.h"
#include "app/gui/mainwindow/TrackList.h"
#include "app/gui/widgets/CoverView.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "disc/DreloLibrary.h"
#include "gui/GuiTestSupport.h"
#include "support/CddbTestServer.h"
#include "support/HttpTestServer.h"
#include "support/LoopbackServer.h"
#include "support/MusicBrainzFixtures.h"
#include "metadata/MusicBrainz.h"

using guitest::Session;
using guitest::WhenShown;
using plym::test::CddbTestServer;

namespace {

// The longest pause of the event loop while it runs until `done` (a 10 ms timer measures it).
class LoopWatch {
 public:
  // The first tick measures from construction, since m_last starts at zero when the clock starts.
  // Ticks arrive only while the event loop runs, so a call that blocks the loop for 200 ms shows
  // up as a gap of about 200, while an idle loop keeps Longest near the 10 ms interval. The lambda
  // captures this, so the watch must stay where it was built.
  LoopWatch() {
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      const qint64 now = m_clock.elapsed();
      m_longest = std::max(m_longest, now - m_last);
      m_last = now;
    });
    m_clock.start();
    m_timer.start();
  }
  qint64 Longest() const { return m_longest; }

 private:
  QTimer m_timer;
  QElapsedTimer m_clock;
  qint64 m_last = 0, m_longest = 0;
};

// A script drive of the library double: two audio tracks of 3000 sectors, every read 30 ms slow.
std::string SlowScript(const std::string& dir) {
  // The script puts track 1 at sector 0, track 2 at 3000 and the lead-out at 6000, which makes two
  // tracks of 3000 sectors each.
  const std::string path = dir + "/slow.drive";
  plym::test::WriteFile(path, "track 1 audio 0\ntrack 2 audio 3000\nleadout 6000\nslowread 30\nslowpoll 120\n");
  return path;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // With an error code, the iterator ends at once on a missing folder, so a folder that was never
  // created gives an empty list instead of an exception. Only file names are kept, so equal names
  // in different subfolders count twice.
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
    if (e.is_regular_file()) names.push_back(e.path().filename().string());
  return names;
}

// A stereo 16-bit WAV file of `frames` frames of a ramp; frame `changed` gets a different left sample.
std::string WriteWav(const std::string& path, int frames, int changed = -1) {
  // Appends v as `bytes` little-endian bytes, the byte order RIFF uses.
  auto le = [](std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s += char((v >> (8 * i)) & 0xff);
  };
  // Four bytes per frame, two channels of 16 bits. For 20000 frames, data is 80000 and the RIFF
  // size written next is 80036: the 44-byte header minus the eight bytes of its first two fields,
  // plus the data.
  const uint32_t data = uint32_t(frames) * 4;
  std::string f = "RIFF";
  le(f, 36 + data, 4);
  f += "WAVEfmt ";
  // The fmt chunk: 16 bytes long, PCM, 2 channels, 44100 Hz, 176400 bytes per second, 4-byte
  // frames, 16 bits per sample.
  le(f, 16, 4), le(f, 1, 2), le(f, 2, 2), le(f, 44100, 4), le(f, 44100 * 4, 4), le(f, 4, 2), le(f, 16, 2);
  f += "data";
  le(f, data, 4);
  for (int i = 0; i < frames; ++i) {
    // Left ramps through 0..2999 and right through 0..499. The changed frame gets 1234 on the
    // left, which differs from its ramp value; frame 15000, for example, would otherwise hold 0.
    le(f, uint32_t(i == changed ? 1234 : i % 3000), 2);
    le(f, uint32_t(i % 500), 2);
  }
  plym::test::WriteFile(path, f);
  return path;
}

}  // namespace

class JobsAndDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void autoRipWithSelectAllRipsEveryTrack() {
    Session s(std::string("AutoRip=1\nSelectAllCDTracks=1\nEncoderType=17\n"));
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    // AutoRip starts a job by itself once the tracks are read; the first wait sees it start, the
    // second sees it end.
    QTRY_VERIFY(w->Job() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(w->Job() == nullptr, 60000);
    for (int row = 0; row < 3; ++row) QCOMPARE(w->Tracks()->topLevelItem(row)->text(5), QString("OK"));
    const auto files = FilesIn(s / "out");  // the three tracks and the rip log
    QCOMPARE(files.size(), size_t(4));
    QCOMPARE(std::count_if(files.begin(), files.end(), [](const std::string& f) { return f.ends_with(".log"); }), 1);
    QVERIFY2(w->StatusText().contains("Rip log: " + QString::fromStdString(s / "out/")),
             qPrintable(w->StatusText()));
  }

  void overwriteQuestionIsAskedFromTheJobsWorker() {
    Session s(std::string("EncoderType=17\n"));
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    QVERIFY(w->RunCommand(cmd::kExtractCompressed));
    QTRY_VERIFY_WITH_TIMEOUT(w->Job() == nullptr, 60000);
    // The first rip leaves the file in place, so the second run must ask about it; its write time
    // is kept to show later that nothing touched it.
    const auto before = std::filesystem::last_write_time(s / "out/01-Alpha _ Beta.flac");

    // "No to All" on the first question: the job asks no more and writes nothing.
    int asked = 0;
    // The handler re-arms itself after each answer. WhenShown takes a copy, and that copy still
    // reaches asked and answer through the by-reference capture; both stay alive until the test
    // returns.
    std::function<void(OverwriteDlg*)> answer = [&](OverwriteDlg* dlg) {
      ++asked;
      for (QPushButton* b : dlg->findChildren<QPushButton*>())
        if (b->property("controlId").toInt() == 1194) b->click();
      WhenShown<OverwriteDlg>(answer);  // a second question would be counted
    };
    WhenShown<OverwriteDlg>(answer);
    QVERIFY(w->RunCommand(cmd::kExtractCompressed));
    QTRY_VERIFY_WITH_TIMEOUT(w->Job() == nullptr, 60000);
    // With the re-armed watcher still polling, any further question would have raised asked to 2.
    QCOMPARE(asked, 1);
    QCOMPARE(std::filesystem::last_write_time(s / "out/01-Alpha _ Beta.flac"), before);
  }

  void sectionOfTheDiscIntoOneFile() {
    Session s;
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    QString info;
    WhenShown<SectionDlg>([&](SectionDlg* dlg) {
      for (QLineEdit* e : dlg->findChildren<QLineEdit*>())
        if (e->property("controlId").toInt() == 1539) e->setText("Middle");
      for (QSpinBox* b : dlg->findChildren<QSpinBox*>())
        if (b->property("controlId").toInt() == 1542) b->setValue(2);  // start 2 seconds into track 1
      info = dlg->InfoLine();
      dlg->accept();
    });
    QVERIFY(w->RunCommand(cmd::kExtractSection));
    // Sectors 150 through the last of the last selected track, as many as the file holds.
    const int sectors = w->View().Album().GetSaveEndSector(3) - 150 + 1;
    // The info line gives the length as whole seconds, leftover sectors and the sector count; 1000
    // sectors, for example, would read as 13 seconds and 25 sectors.
    QCOMPARE(info, QString::fromStdString(FormatString(3182, 0, sectors / 75, sectors % 75, sectors)));
    QTRY_VERIFY_WITH_TIMEOUT(w->Job() == nullptr, 60000);
    QVERIFY(plym::FileExists(s / "out/Middle.wav"));
    // A 44-byte WAV header followed by 2352 bytes for each CD audio sector.
    QCOMPARE(plym::test::ReadFile(s / "out/Middle.wav").size(), size_t(44) + size_t(sectors) * 2352);
    QVERIFY(plym::test::ReadFile(s / "out/Middle.cue").find("Middle") != std::string::npos);
  }

  void caseAndSwapCommands() {
    Session s;
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    // Each command works on the result of the one before, so row 1 goes from Gamma / Delta to
    // Delta / Gamma, then DELTA / GAMMA, then back to Delta / Gamma.
    QVERIFY(w->RunCommand(cmd::kSwapArtistTrack));
    QCOMPARE(w->Tracks()->topLevelItem(0)->text(0), QString("Beta / Alpha"));
    QCOMPARE(w->Tracks()->topLevelItem(2)->text(0), QString("Zeta / Epsilon"));
    QVERIFY(w->RunCommand(cmd::kCaseUpper));
    QCOMPARE(w->Tracks()->topLevelItem(1)->text(0), QString("DELTA / GAMMA"));
    QCOMPARE(w->findChildren<QLineEdit*>().size() > 0, true);
    // Upper case reaches the album artist field as well, not just the track list.
    QCOMPARE(w->View().Fields().artist, std::string("TEST ARTIST"));
    QVERIFY(w->RunCommand(cmd::kCaseWords));
    QCOMPARE(w->Tracks()->topLevelItem(1)->text(0), QString("Delta / Gamma"));
  }

  void remoteLookupWithMatchChoice() {
    CddbTestServer server(CddbTestServer::Mode::LineProtocol);
    // The settings point the only CDDB site at the loopback server's port and give an e-mail
    // address, so no address question comes up.
    Session s(std::string("CDDDEmailAddress=me@home.example\nCDBBTimeOut=5\n[CDDB Servers]\nNumSites=1\nActiveSite=0\n"
                          "Address0=127.0.0.1\nLocation0=test\nPath0=-\nPort0=") +
              std::to_string(server.Port()) + "\nProtocol0=0\nEditable0=1\n");
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    char id[16];
    // The disc ID as eight lower-case hex digits, the key under which the server looks up its
    // matches.
    std::snprintf(id, sizeof id, "%08x", w->View().Album().GetDiscID());
    server.matches[id] = {{"rock", "aaaaaaaa", "One / First"}, {"folk", "bbbbbbbb", "Two / Second"}};
    server.entries["folk bbbbbbbb"] =
        "# xmcd\n#\nDISCID=bbbbbbbb\nDTITLE=Net Artist / Net Album\nDYEAR=2010\nDGENRE=Folk\nTTITLE0=First\n"
        "TTITLE1=Second\nTTITLE2=Third\nEXTD=\nPLAYORDER=\n";

    int offered = 0;
    WhenShown<MatchDlg>([&](MatchDlg* dlg) {
      auto* list = dlg->findChild<QTreeWidget*>();
      offered = list->topLevelItemCount();
      // Row 1 is the folk entry, so the server must then be asked to read folk bbbbbbbb.
      list->setCurrentItem(list->topLevelItem(1));
      dlg->accept();
    });
    // Built before the command, which blocks until the lookup ends, so the watch covers the whole
    // lookup.
    LoopWatch watch;
    QVERIFY(w->RunCommand(cmd::kReadRemoteCddb));  // returns when the lookup dialog has closed itself
    qInfo("longest event-loop pause during the lookup: %lld ms", static_cast<long long>(watch.Longest()));
    QCOMPARE(offered, 2);
    // The album comes from the part of DTITLE after the slash, and the third row's title from
    // TTITLE2.
    QCOMPARE(w->View().Fields().album, std::string("Net Album"));
    QCOMPARE(w->Tracks()->topLevelItem(2)->text(0), QString("Third"));
    QVERIFY(server.WaitForConnections(1));
    // The read request is found in the first connection's transcript, so the query and the read
    // share one connection.
    QVERIFY(server.Transcripts().at(0).find("cddb read folk bbbbbbbb\r\n") != std::string::npos);
  }

  void remoteLookupAsksOnceForAMissingAddress() {
    CddbTestServer server(CddbTestServer::Mode::LineProtocol);
    // Same server setup as above but with no e-mail address in the settings, which makes the
    // lookup ask for one.
    Session s(std::string("CDBBTimeOut=5\n[CDDB Servers]\nNumSites=1\nActiveSite=0\nAddress0=127.0.0.1\n"
                          "Location0=test\nPath0=-\nPort0=") +
              std::to_string(server.Port()) + "\nProtocol0=0\nEditable0=1\n");
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    char id[16];
    std::snprintf(id, sizeof id, "%08x", w->View().Album().GetDiscID());
    server.matches[id] = {{"folk", "bbbbbbbb", "Net Artist / Net Album"}};
    server.entries["folk bbbbbbbb"] =
        "# xmcd\n#\nDISCID=bbbbbbbb\nDTITLE=Net Artist / Net Album\nDYEAR=2010\nDGENRE=Folk\nTTITLE0=First\n"
        "TTITLE1=Second\nTTITLE2=Third\nEXTD=\nPLAYORDER=\n";
    int asked = 0;
    bool okBeforeTyping = true;
    WhenShown<EmailDlg>([&](EmailDlg* dlg) {
      ++asked;
      auto* edit = dlg->findChild<QLineEdit*>();
      auto* ok = dlg->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
      // OK is read before typing: an empty field must leave it disabled.
      okBeforeTyping = ok->isEnabled();
      edit->setText("typed@home.example");
      guitest::SaveShot(dlg);
      ok->click();
    });
    QVERIFY(w->RunCommand(cmd::kReadRemoteCddb));
    QCOMPARE(asked, 1);
    QVERIFY(!okBeforeTyping);
    QCOMPARE(w->View().Fields().album, std::string("Net Album"));
    // The typed address lands both in the live settings and in the settings file on disk.
    QCOMPARE(Config().CDDDEmailAddress, std::string("typed@home.example"));
    const std::string ini = plym::test::ReadFile(s / "Plym Audio CD Ripper.ini");
    QVERIFY2(ini.find("CDDDEmailAddress=typed@home.example") != std::string::npos, ini.c_str());
    QVERIFY(server.WaitForConnections(1));
    // The hello line opens the first transcript and carries the address split at the @ into user
    // and host.
    QVERIFY(server.Transcripts().at(0).rfind("cddb hello typed home.example ", 0) == 0);
    // Asked once: the next lookup uses the stored address.
    QVERIFY(w->RunCommand(cmd::kReadRemoteCddb));
    QCOMPARE(asked, 1);
  }

  void failedLookupKeepsTheDialogOpenWithItsLog() {
    // Port 1 on the loopback address is taken as one nothing listens on, so the connection fails.
    Session s(std::string("CDDDEmailAddress=me@home.example\n[CDDB Servers]\nNumSites=1\nActiveSite=0\n"
                          "Address0=127.0.0.1\nLocation0=test\nPath0=-\nPort0=1\nProtocol0=0\nEditable0=1\n"));
    QVERIFY(s.WaitForTracks());
    QString status, log;
    WhenShown<CDdbDlg>([&](CDdbDlg* dlg) {
      // Waiting inside the handler works because QTRY spins the event loop while the lookup runs.
      QTRY_VERIFY(dlg->StatusText().contains("CDDB error"));
      status = dlg->StatusText();
      log = dlg->LogText();
      dlg->accept();
    });
    QVERIFY(s.window()->RunCommand(cmd::kReadRemoteCddb));
    QVERIFY(status.startsWith("A CDDB error occurred"));
    QVERIFY2(log.contains("Connection Failed"), qPrintable(log));
    QCOMPARE(s.window()->View().Fields().album, std::string("Test Album"));
  }

  void failedMusicBrainzLookupKeepsTheAlbumAndSaysWhy() {
    // A service that is gone, and one that does not know the disc: the album stays, the dialog
    // (worded for MusicBrainz) stays open with the reason.
    int gonePort;
    {
      // The server is destroyed at the end of this block, so its port, free a moment ago, refuses
      // connections when the session uses it.
      plym::test::LoopbackServer gone([](plym::test::LoopbackServer::Connection&) {});
      gonePort = gone.Port();
    }
    // The second case answers every request with 404 and a JSON error body.
    plym::test::HttpTestServer unknown;
    unknown.Serve("404 Not Found", R"({"error":"Not found"})");
    const struct {
      std::string server;
      const char* reason;
    } cases[] = {{"http://127.0.0.1:" + std::to_string(gonePort), "MusicBrainz could not be asked"},
                 {unknown.Url(""), "The disc was not found in MusicBrainz."}};
    // Each case runs in a fresh session; the reason must show in both the status line and the log.
    for (const auto& c : cases) {
      Session s("CDBBTimeOut=3\n[MusicBrainz]\nMusicBrainzServer=" + c.server + "\n");
      QVERIFY(s.WaitForTracks());
      QString title, status, log;
      bool categoryShown = true;
      WhenShown<CDdbDlg>([&](CDdbDlg* dlg) {
        QTRY_VERIFY(dlg->StatusText().contains(c.reason));
        title = dlg->windowTitle();
        status = dlg->StatusText();
        log = dlg->LogText();
        // A MusicBrainz lookup must keep the dialog's combo box hidden.
        categoryShown = dlg->findChild<QComboBox*>()->isVisible();
        dlg->accept();
      });
      QVERIFY(s.window()->RunCommand(cmd::kReadMusicBrainz));
      QCOMPARE(title, QString("Accessing MusicBrainz"));
      QVERIFY(!categoryShown);
      QVERIFY2(status.contains(c.reason), qPrintable(status));
      QVERIFY2(log.contains(c.reason), qPrintable(log));
      // Album and first title are still those of the disc image.
      QCOMPARE(s.window()->View().Fields().album, std::string("Test Album"));
      QCOMPARE(s.window()->Tracks()->topLevelItem(0)->text(0), QString("Alpha / Beta"));
    }
  }

  void musicBrainzOffersEveryReleaseAndShowsTheCover() {
    const std::string jpeg = plym::test::MakeJpeg(64);
    // MakeJpeg returns an empty string when it cannot make an image, which skips the test.
    if (jpeg.empty()) QSKIP("ffmpeg is missing");
    using plym::test::Mbid;
    plym::test::HttpTestServer server;
    Session s("[MusicBrainz]\nMusicBrainzServer=" + server.Url("") + "\nCoverArtServer=" + server.Url("/caa") + "\n");
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    const std::string discId = MusicBrainzDiscId(w->View().Album());
    // Tracks 1 and 3 share a recording ID and artist; track 2 has its own artist, checked later
    // through GetTrackRelease(1).
    const std::vector<plym::test::MbTrack> tracks = {{"Sun", Mbid(31), "Anna"}, {"Sea", Mbid(32), "Ben"}, {"Sand", Mbid(31), "Anna"}};
    plym::test::MbRelease first{Mbid(1), "Summer Hits", plym::test::kVariousArtistsId, "Various Artists", "1999-07-01",
                                "DE", "", "Hit Records", "HIT 99", Mbid(21), true, {{"CD", {discId}, tracks}}};
    plym::test::MbRelease second = first;
    second.id = Mbid(2);
    second.title = "Summer Hits (Club Edition)";
    second.country = "AT";
    // A first medium with another disc ID puts the matching disc second, which the match list
    // shows as 2 of 2.
    second.media.insert(second.media.begin(), plym::test::MbMedium{"CD", {"otherDiscIdxxxxxxxxxxxxxxxx-"}, tracks});
    server.Route("/ws/2/discid/" + discId, "200 OK", plym::test::MusicBrainzDiscReply(discId, {first, second}));
    // Cover art is routed for the second release only, so a shown cover proves the chosen release
    // drove the cover request; only the -500 size of the image is served.
    server.Route("/caa/release/" + Mbid(2), "200 OK", plym::test::CoverArtArchiveReply(Mbid(2), server.Url("/img/c")));
    server.Route("/img/c-500.jpg", "200 OK", jpeg);

    int offered = 0, columns = 0;
    QString secondRow;
    WhenShown<MatchDlg>([&](MatchDlg* dlg) {
      auto* list = dlg->findChild<QTreeWidget*>();
      offered = list->topLevelItemCount();
      columns = list->columnCount();
      // Joins row 1's cells with | so the whole row is checked in one comparison.
      for (int c = 0; c < columns; ++c) secondRow += list->topLevelItem(1)->text(c) + "|";
      list->setCurrentItem(list->topLevelItem(1));
      dlg->accept();
    });
    QVERIFY(w->RunCommand(cmd::kReadMusicBrainz));
    QCOMPARE(offered, 2);
    QCOMPARE(columns, 7);
    // Columns in order: title, artist, date, country, label with catalogue number, format, and
    // which medium of how many.
    QCOMPARE(secondRow, QString("Summer Hits (Club Edition)|Various Artists|1999-07-01|AT|Hit Records / HIT 99|CD|2 of 2|"));
    QCOMPARE(w->View().Fields().album, std::string("Summer Hits (Club Edition)"));
    QCOMPARE(w->View().Fields().artist, std::string("Various Artists"));
    QCOMPARE(w->Tracks()->topLevelItem(1)->text(0), QString("Sea"));
    QCOMPARE(w->View().Album().GetTrackRelease(1).artist, std::string("Ben"));
    auto* cover = w->findChild<CoverView*>();
    QVERIFY(cover);
    QVERIFY(cover->HasImage());
    guitest::SaveShot(w);

    // The user removes the cover, then drops another image on it.
    emit cover->removeRequested();
    // Removing clears both the view and the release's cover file name.
    QVERIFY(!cover->HasImage());
    QVERIFY(w->View().Album().GetRelease().coverFile.empty());
    plym::test::WriteFile(s / "mine.jpg", plym::test::MakeJpeg(48));
    emit cover->imageChosen(QString::fromStdString(s / "mine.jpg"));
    QVERIFY(cover->HasImage());
    // The chosen image is stored as the release's cover file with the same bytes, and the album
    // counts as modified.
    QCOMPARE(plym::test::ReadFile(w->View().Album().GetRelease().coverFile), plym::test::ReadFile(s / "mine.jpg"));
    QVERIFY(w->View().IsModified());
  }

  void compareTwoFilesFromTheHelpMenu() {
    Session s;
    QVERIFY(s.WaitForTracks());
    const QString a = QString::fromStdString(WriteWav(s / "a.wav", 20000));
    const QString same = QString::fromStdString(WriteWav(s / "same.wav", 20000));
    const QString changed = QString::fromStdString(WriteWav(s / "changed.wav", 20000, 15000));
    QStringList results;
    WhenShown<CompareDlg>([&](CompareDlg* dlg) {
      // One dialog runs three comparisons in turn: an identical copy, a copy with frame 15000
      // changed, and a file that does not exist.
      for (const QString& b : {same, changed, QString(s.home().c_str()) + "/missing.wav"}) {
        dlg->SetFiles(a, b);
        dlg->Compare();
        // Compare can return while Running() is still true, so the loop is spun until it finishes
        // before the result is read.
        QTRY_VERIFY(!dlg->Running());
        results << dlg->ResultText();
      }
      dlg->close();
    });
    QVERIFY(s.window()->RunCommand(cmd::kCompareFiles));
    QCOMPARE(results.size(), 3);
    QCOMPARE(results[0], QString("The files are identical: 20000 frames compared."));
    QVERIFY2(results[1].startsWith("First difference at frame 15000 ("), qPrintable(results[1]));
    QVERIFY2(results[1].contains("1 of 20000 frames differ."), qPrintable(results[1]));
    QVERIFY2(results[2].startsWith("Could not open file"), qPrintable(results[2]));
  }

  void languageFileTranslatesMenusDialogsAndComboBoxes() {
    guitest::SessionOptions o;
    // The file goes into the lang folder of the home; Session creates that folder before writing
    // it.
    o.files = {{"lang/deutsch.mivu.lang",
                "CODEPAGE=65001\n"
                "#M0BD4# \"#&Datei#&Bearbeiten#&Albuminfo#&Optionen#&Wiedergabe#&Sprache#&Hilfe#\"\n"
                "#M8024# \"Spur &umbenennen\\tF2\"\n"
                "#0BEA# \"Titel\"\n"
                "#D06010000# \"Teilst\xc3\xbc" "cke aufnehmen\"\n"
                "#D06010602# \"WAV-Datei\\nKomprimierte Audiodatei\"\n"}};
    Session s(o);
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    // A language file in the folder translates nothing until it is chosen.
    QCOMPARE(w->menuBar()->actions().at(0)->menu()->title(), QString("&File"));
    // The Language menu lists the file; choosing it translates the window at once.
    QAction* deutsch = nullptr;
    // Menu 5 is the Language menu, whose entries are named after the language files.
    for (QAction* a : w->menuBar()->actions().at(5)->menu()->actions())
      if (a->text() == "deutsch") deutsch = a;
    QVERIFY(deutsch);
    deutsch->trigger();
    QCOMPARE(w->menuBar()->actions().at(0)->menu()->title(), QString("&Datei"));
    QCOMPARE(w->menuBar()->actions().at(6)->menu()->title(), QString("&Hilfe"));
    // The text after the tab in a menu string becomes the shortcut and is removed from the text.
    QCOMPARE(w->Action(cmd::kRenameTrack)->text(), QString("Spur &umbenennen"));
    QCOMPARE(w->Action(cmd::kRenameTrack)->shortcut(), QKeySequence("F2"));
    QCOMPARE(w->Tracks()->headerItem()->text(0), QString("Titel"));
    QCOMPARE(Config().Language, std::string("deutsch"));

    QStringList items;
    QString caption;
    WhenShown<SectionDlg>([&](SectionDlg* dlg) {
      caption = dlg->windowTitle();
      for (QComboBox* c : dlg->findChildren<QComboBox*>())
        if (c->property("controlId").toInt() == 1538)
          for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
      dlg->reject();
    });
    // The section dialog is opened only to read its translated caption and combo items, then
    // rejected.
    QVERIFY(w->RunCommand(cmd::kExtractSection));
    QCOMPARE(caption, QString::fromUtf8("Teilst\xc3\xbc" "cke aufnehmen"));
    QCOMPARE(items, (QStringList{"WAV-Datei", "Komprimierte Audiodatei"}));
  }

  void shippedLanguagesSwitchTheWindowWithoutARestart() {
    Session s;
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    // Returns false when no Language menu entry has that name, so a missing language fails the
    // QVERIFY instead of passing silently.
    auto choose = [&](const QString& name) {
      for (QAction* a : w->menuBar()->actions().at(5)->menu()->actions())
        if (a->text() == name) {
          a->trigger();
          return true;
        }
      return false;
    };
    QVERIFY(choose("Deutsch"));
    QCOMPARE(w->menuBar()->actions().at(0)->menu()->title(), QString("&Datei"));
    QCOMPARE(w->Action(cmd::kManual)->text(), QString("&Handbuch"));
    QCOMPARE(w->Action(cmd::kManual)->shortcut(), QKeySequence("F1"));
    QCOMPARE(w->Tracks()->headerItem()->text(3), QString("Spieldauer"));
    QCOMPARE(Config().Language, std::string("Deutsch"));
    // Split like the German caption above, so the hex escape does not take the following a.
    QVERIFY(choose(QString::fromUtf8("Fran\xc3\xa7" "ais")));
    QCOMPARE(w->menuBar()->actions().at(0)->menu()->title(), QString("&Fichier"));
    QVERIFY(choose("English"));
    QCOMPARE(w->menuBar()->actions().at(0)->menu()->title(), QString("&File"));
    QCOMPARE(w->Tracks()->headerItem()->text(3), QString("Play Time"));
  }

  // The progress dialog of a rip: a plain header, times that move during the step, the whole job's
  // bar and time left; at the end it stays, says what happened and offers the folder. The next job
  // starts with a clean status bar.
  void jobDialogShowsMovingTimesAndWhatHappened() {
    plym::test::ScopedTempDir scripts;
    // Set before the session starts, so the program loads the script double instead of the real
    // library; it is unset only after the inner block has destroyed the session.
    qputenv("PLYM_DRELO", QByteArray::fromStdString(plym::test::BinDir() + "/DreloScript.so"));
    {
      guitest::SessionOptions o;
      o.ini = "OverwriteExisting=1\n";
      o.withDisc = false;
      o.extraArgs = {"--drive", SlowScript(scripts.path())};
      Session s(o);
      QVERIFY(s.WaitForTracks());
      MainWindow* w = s.window();
      QVERIFY(w->RunCommand(cmd::kExtractWav));
      QPointer<CopyDlg> dlg = w->Job();
      QVERIFY(dlg);
      QTRY_COMPARE(dlg->Info1(), QString::fromUtf8("Track 1 of 2 \u2014 reading"));
      QTRY_VERIFY_WITH_TIMEOUT(dlg->StepTimes().contains("left"), 10000);
      const QString before = dlg->StepTimes();
      QTRY_VERIFY_WITH_TIMEOUT(dlg->StepTimes() != before, 5000);  // the clock moves
      QTRY_VERIFY(dlg->JobPercent() > 0);
      // No track is done yet while the first one is being read.
      QVERIFY2(dlg->JobLine().startsWith(QString::fromUtf8("0 of 2 tracks done \u2014 ")), qPrintable(dlg->JobLine()));
      QVERIFY(dlg->LevelShown());  // the level of what is read
      // The whole job's bar never goes back.
      int last = dlg->JobPercent();
      bool forward = true;
      // QTRY calls this on each poll, so every sample of the job bar is compared with the one
      // before; once forward is false it stays false.
      auto ended = [&] {
        forward = forward && dlg->JobPercent() >= last;
        last = dlg->JobPercent();
        return w->Job() == nullptr;
      };
      QTRY_VERIFY_WITH_TIMEOUT(ended(), 60000);
      QVERIFY(forward);
      // The QPointer is still set: the dialog outlives the job to show its result, and only
      // closing it deletes it.
      QVERIFY(dlg);  // stays with the result
      QVERIFY2(dlg->ResultText().startsWith("2 tracks ripped."), qPrintable(dlg->ResultText()));
      QVERIFY(dlg->ResultText().contains("Saved in " + QString::fromStdString(s / "out")));
      QVERIFY(dlg->OpenFolderButton()->isVisible());
      QVERIFY(w->StatusText().startsWith("2 tracks ripped."));
      dlg->close();
      QTRY_VERIFY(!dlg);

      QVERIFY(w->RunCommand(cmd::kExtractWav));
      // Checked right after the start: the status bar must already be cleared of the last job's
      // summary.
      QVERIFY(!w->StatusText().contains("ripped"));  // nothing of the last job stays
      QTRY_VERIFY_WITH_TIMEOUT(w->Job() == nullptr, 60000);
    }
    qunsetenv("PLYM_DRELO");
  }

  void removingTheDiscDuringAJob() {
    plym::test::ScopedTempDir scripts;
    qputenv("PLYM_DRELO", QByteArray::fromStdString(plym::test::BinDir() + "/DreloScript.so"));
    {
      guitest::SessionOptions o;
      o.withDisc = false;
      o.extraArgs = {"--drive", SlowScript(scripts.path())};
      Session s(o);
      QVERIFY(s.WaitForTracks());
      MainWindow* w = s.window();
      LoopWatch watch;
      QVERIFY(w->RunCommand(cmd::kExtractWav));
      // Waits until the job has read something before the eject, so the disc is pulled mid-rip.
      QTRY_VERIFY(w->Job() && w->Job()->Job().Signals().percent > 0);
      DreloLib().Eject(true);  // the disc is pulled out
      QTRY_VERIFY_WITH_TIMEOUT(w->Job() == nullptr, 30000);
      QTRY_COMPARE(w->View().State(), ViewState::NoDisc);
      QCOMPARE(w->Tracks()->topLevelItemCount(), 0);
      qInfo("longest event-loop pause during the job and the slow polls: %lld ms",
            static_cast<long long>(watch.Longest()));
    }
    qunsetenv("PLYM_DRELO");
  }

  void closingDuringAJobAsksCancelsAndSaves() {
    plym::test::ScopedTempDir scripts;
    qputenv("PLYM_DRELO", QByteArray::fromStdString(plym::test::BinDir() + "/DreloScript.so"));
    {
      guitest::SessionOptions o;
      o.ini = "SaveToCDPlayer=1\n";
      o.withDisc = false;
      o.extraArgs = {"--drive", SlowScript(scripts.path())};
      Session s(o);
      QVERIFY(s.WaitForTracks());
      MainWindow* w = s.window();
      // The album field is the line edit found by its controlId property; the last match wins.
      QLineEdit* album = nullptr;
      for (QLineEdit* e : w->findChildren<QLineEdit*>())
        if (e->property("controlId").toInt() == 1040) album = e;
      QVERIFY(album);
      album->selectAll();
      // Typing over the selection makes the album an unsaved edit that the close must store.
      QTest::keyClicks(album, "Edited Album");
      QVERIFY(w->RunCommand(cmd::kExtractWav));
      QTRY_VERIFY(w->Job() && w->Job()->Job().Signals().percent > 0);
      bool asked = false;
      // Armed before close, which blocks in the question box until it is answered.
      WhenShown<QMessageBox>([&](QMessageBox* box) {
        asked = true;
        box->button(QMessageBox::Yes)->click();
      });
      // The check right after relies on close() returning only once the question has been
      // answered.
      w->close();
      QVERIFY(asked);
      QTRY_VERIFY(s.window() == nullptr);
      // FilesIn also gives an empty list for a missing folder, so this holds whether or not out
      // was ever made.
      QVERIFY(FilesIn(s / "out").empty());  // the unfinished file is gone
      // With SaveToCDPlayer=1, the edited album is written to CDPlayer.ini in the home on the way
      // out.
      QVERIFY(plym::test::ReadFile(s / "CDPlayer.ini").find("Edited Album") != std::string::npos);
    }
    qunsetenv("PLYM_DRELO");
  }
};

// QTEST_MAIN creates the application that all sessions share and runs the private slots in the
// order they are declared.
QTEST_MAIN(JobsAndDialogsTest)
#include "JobsAndDialogsTest.moc"
