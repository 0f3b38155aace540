// The handlers of the main window's own commands.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStatusBar>
#include <QUrl>

#include "app/gui/QtUserInterface.h"
#include "app/gui/dialogs/CDdbDlg.h"
#include "app/gui/dialogs/CompareDlg.h"
#include "app/gui/dialogs/CopyDlg.h"
#include "app/gui/dialogs/GenreDlg.h"
#include "app/gui/dialogs/SectionDlg.h"
#include "app/gui/dialogs/StatusDetailsDlg.h"
#include "app/gui/dialogs/SystemInfoDlg.h"
#include "app/gui/mainwindow/MainWindow.h"
#include "app/gui/mainwindow/TrackList.h"
#include "app/gui/settings/PageDialog.h"
#include "app/gui/widgets/Translate.h"
#include "core/Config.h"
#include "core/Language.h"
#include "disc/DreloLibrary.h"
#include "metadata/AlbumServices.h"
#include "metadata/MusicBrainz.h"
#include "models/settings/RemoteCddbPage.h"
#include "pipeline/FileNaming.h"
#include "pipeline/TaskBuilder.h"

namespace {

void Inform(QWidget* parent, const QString& text) { QMessageBox::information(parent, "Plym Audio CD Ripper", text); }

}  // namespace

bool MainWindow::RunBuiltIn(int id) {
  switch (id) {
    case cmd::kExtractWav: StartCdJob(false); break;
    case cmd::kExtractCompressed: StartCdJob(true); break;
    case cmd::kExtractSection: StartSectionJob(); break;
    case cmd::kReadLocalCddb:
    case cmd::kReadCDPlayerIni:
    case cmd::kReadCDText:
    case cmd::kReadWinampDB: ReadLocalSource(id); break;
    case cmd::kReadRemoteCddb: ReadRemote(); break;
    case cmd::kReadMusicBrainz: ReadMusicBrainz(); break;
    case cmd::kSaveCDPlayerIni:
      m_view.SaveCDInfo();
      if (m_view.HasDisc()) m_view.Album().SaveCDPlayerIni();
      break;
    case cmd::kSaveLocalCddb:
      m_view.SaveCDInfo();
      if (GetCDInfoHooks().saveLocalCDDB) GetCDInfoHooks().saveLocalCDDB(m_view.Album());
      break;
    case cmd::kSubmitRemote: Submit(); break;
    case cmd::kBatchQuery: BatchQuery(); break;
    case cmd::kSubmitOptions: {  // the same dialog as the settings sheet's "Submit Options"
      plym::settings::CSubmitOptionsModel options;
      options.Create();
      if (RunPageDialog(this, options) && !Config().Save())
        QMessageBox::warning(this, windowTitle(), Q(Config().LastSaveError()));
      break;
    }
    case cmd::kSelectAll: m_tracks->selectAll(); break;
    case cmd::kCopyToClipboard: CopyToClipboard(); break;
    case cmd::kRenameTrack: m_tracks->RenameFocused(); break;
    case cmd::kCaseLower:
    case cmd::kCaseUpper:
    case cmd::kCaseFirst:
    case cmd::kCaseWords:
    case cmd::kSwapArtistTrack: ApplyCase(id); break;
    case cmd::kRefreshTrackList:
      m_view.SaveCDInfo();
      m_poller->RequestRead();
      break;
    case cmd::kEditGenres: EditGenres(); break;
    case cmd::kSelectDrive:
      m_drives->setFocus();
      m_drives->showPopup();
      break;
    case cmd::kSelectProfile:
      m_profiles->setFocus();
      m_profiles->showPopup();
      break;
    case cmd::kSaveProfile: SaveProfile(); break;
    case cmd::kDeleteProfile: DeleteProfile(); break;
    case cmd::kStatusDetails: ShowStatusDetails(); break;
    case cmd::kClearStatus: ClearStatus(); break;
    case cmd::kEject: Eject(); break;
    case cmd::kMediaPlayer: StartPlayerProcess(); break;
    case cmd::kSystemInfo: {
      InfoLines lines;  // asks the drive: on the poller's thread, in turn with the polls
      const CDInfo* album = m_view.HasDisc() ? &m_view.Album() : nullptr;
      m_poller->RunAndWait([&](CDreloLibrary&) { lines = SystemInformation(album); });
      SystemInfoDlg(lines, this).exec();
      break;
    }
    case cmd::kCompareFiles: CompareDlg(this).exec(); break;
    case cmd::kAbout: ShowAbout(); break;
    case cmd::kExit: close(); break;
    default: return false;
  }
  return true;
}

// ---- Jobs ----

void MainWindow::StartCdJob(bool compressed) {
  m_view.SaveCDInfo();
  CdJobOptions options;
  options.compressed = compressed;
  options.tracks = m_view.AudioTracksOf(SelectedRows());
  options.trackOffset = m_view.TrackOffset();
  if (options.tracks.empty()) {
    Inform(this, Str(3060));
    return;
  }
  auto job = std::make_unique<CRipJob>();  // starts with an empty task list
  std::string error;
  const int made = BuildCdJobTasks(m_view.Album(), options, TrackTaskList(), &error);
  if (made <= 0) {
    QMessageBox::warning(this, windowTitle(), made < 0 ? Q(error) : Str(3060));
    return;
  }
  OpenJob(std::move(job));
}

void MainWindow::StartSectionJob() {
  m_view.SaveCDInfo();
  CSectionModel model(m_view.Album(), m_view.AudioTracksOf(SelectedRows()));
  SectionDlg dlg(model, this);
  if (dlg.exec() != QDialog::Accepted) return;
  auto job = std::make_unique<CRipJob>();
  std::string error;
  if (BuildSectionTask(m_view.Album(), model.Spec(m_view.TrackOffset()), TrackTaskList(), &error) <= 0) {
    QMessageBox::warning(this, windowTitle(), Q(error));
    return;
  }
  Config().Save();  // keeps the output type the dialog chose
  OpenJob(std::move(job));
}

void MainWindow::OpenJob(std::unique_ptr<CRipJob> job) {
  EnterState(ViewState::Job);
  m_job = new CopyDlg(std::move(job), true, this);
  m_job->onTrackFinished = [this](const TrackOutcome&) {  // a track is done: its status record changed
    m_view.RefreshStatusColumn();
    m_tracks->SetStatusColumn(m_view.Rows());
  };
  m_job->onClosed = [this](bool completed) { JobClosed(completed); };
  m_job->show();
  m_job->raise();
  m_job->Start();
}

void MainWindow::JobClosed(bool completed) {
  // The verification's verdict and the log's place, as the command line's summary gives them.
  QStringList summary;
  if (m_job) {
    const std::string verdict = m_job->Job().AccurateRipSummary();
    const std::string log = m_job->Job().RipLogFile();
    if (!verdict.empty())  // some verdicts name the database themselves
      summary << (verdict.find("AccurateRip") != std::string::npos ? Q(verdict) : "AccurateRip: " + Q(verdict));
    if (const std::string ctdb = m_job->Job().CtdbSummary(); !ctdb.empty()) summary << "CTDB: " + Q(ctdb);
    if (!log.empty()) summary << "Rip log: " + Q(log);
  }
  if (!summary.isEmpty()) statusBar()->showMessage(summary.join("   "), 60000);
  // Records the job could not write are not a silent success.
  QStringList problems;
  if (m_job)
    for (const std::string& p : m_job->Job().RecordProblems()) problems << Q(p);
  if (!problems.isEmpty()) QMessageBox::warning(this, "Plym Audio CD Ripper", problems.join("\n"));
  m_job = nullptr;
  if (completed && Config().EjectWhenFinished) m_ejected = true;  // the job opened the tray
  LeaveState();
  m_view.RefreshStatusColumn();
  m_tracks->SetStatusColumn(m_view.Rows());
  UpdateStatusLine();
}

// ---- Album information ----

void MainWindow::ReadLocalSource(int id) {
  m_view.SaveCDInfo();
  CDInfo copy = m_view.Album();
  bool found = false;
  switch (id) {
    case cmd::kReadLocalCddb: found = copy.ReadLocalCDDB(); break;
    case cmd::kReadCDPlayerIni: found = copy.ReadCDPlayerIni(); break;
    case cmd::kReadCDText: found = copy.ReadCDText(); break;
    case cmd::kReadWinampDB: found = copy.ReadFromWinampDB() == 1; break;
  }
  if (found) {
    m_view.TakeAlbumTexts(copy);
    ShowAlbum();
  } else if (id == cmd::kReadLocalCddb) {
    Inform(this, Str(3092));
  } else if (id == cmd::kReadCDPlayerIni) {
    Inform(this, Str(3093));
  } else if (id == cmd::kReadCDText) {
    Inform(this, Str(3702));
  } else {
    Inform(this, Str(3703));
  }
}

void MainWindow::ReadRemote() {
  m_view.SaveCDInfo();
  auto copy = std::make_shared<CDInfo>(m_view.Album());
  const int found = RunLookup([copy](ILookupProgress& progress, CCancelToken& cancel) {
    return ReadRemoteCDDB(*copy, &progress, &cancel);
  });
  if (found) {
    m_view.TakeAlbumTexts(*copy);
    ShowAlbum();
  }
}

void MainWindow::ReadMusicBrainz() {
  m_view.SaveCDInfo();
  if (!m_view.HasDisc()) return;
  // The lookup fills a copy; the album changes only when a release was found.
  auto copy = std::make_shared<CDInfo>(m_view.Album());
  const int found = RunLookupDialog(
      [copy](ILookupProgress& progress, CCancelToken& cancel) {
        progress.SetStatus("Asking MusicBrainz");
        std::string problem;
        if (ReadFromMusicBrainz(*copy, &cancel, &problem)) {
          progress.AppendLog("Album found\r\n");
          return 1;
        }
        progress.AppendLog(problem + "\r\n");
        progress.SetStatus(problem);  // the dialog stays open with the reason
        return 0;
      },
      LookupService::MusicBrainz);
  if (found) {
    m_view.TakeAlbumTexts(*copy);
    ShowAlbum();
  }
}

void MainWindow::Submit() {
  m_view.SaveCDInfo();
  if (std::string problem = SubmissionProblem(m_view.Album()); !problem.empty()) {
    QMessageBox::warning(this, windowTitle(), Q(problem));
    return;
  }
  auto copy = std::make_shared<CDInfo>(m_view.Album());
  if (RunLookup([copy](ILookupProgress& progress, CCancelToken& cancel) {
        return SubmitRemoteCDDB(*copy, &progress, &cancel);
      })) {
    m_view.TakeAlbumTexts(*copy);
    ShowAlbum();
  }
}

void MainWindow::BatchQuery() {
  m_view.SaveCDInfo();
  RunLookup([](ILookupProgress& progress, CCancelToken& cancel) { return ReadRemoteCDDBBatch(&progress, &cancel); });
  if (!m_view.HasDisc()) return;
  CDInfo copy = m_view.Album();
  if (copy.ReadLocalCDDB()) {
    m_view.TakeAlbumTexts(copy);
    ShowAlbum();
  } else {
    Inform(this, Str(3092));
  }
}

void MainWindow::CopyToClipboard() {
  m_view.SaveCDInfo();
  QClipboard* clipboard = QApplication::clipboard();
  if (!clipboard) {
    QMessageBox::warning(this, windowTitle(), Str(3143));
    return;
  }
  clipboard->setText(Q(m_view.ClipboardText()));
}

void MainWindow::ApplyCase(int id) {
  const int mode = id == cmd::kCaseLower ? kCaseLower
                   : id == cmd::kCaseUpper ? kCaseUpper
                   : id == cmd::kCaseFirst ? kCaseFirst
                   : id == cmd::kCaseWords ? kCaseWords
                                           : kCaseSwap;
  m_view.ApplyCase(mode);
  ShowAlbum();
}

void MainWindow::EditGenres() {
  m_view.SaveCDInfo();
  GenreDlg dlg(this);
  if (dlg.exec() == QDialog::Accepted) FillGenreBox();
}

// ---- Status records ----

void MainWindow::ShowStatusDetails() { StatusDetailsDlg(Q(m_view.StatusDetails(SelectedRows())), this).exec(); }

void MainWindow::ClearStatus() {
  m_view.ClearStatus();
  m_tracks->SetStatusColumn(m_view.Rows());
}

// ---- Drive and profiles ----

void MainWindow::Eject() {
  if (!m_ejected) {
    m_ejected = true;
    m_view.DiscRemoved();
    ShowAlbum();
    m_poller->RequestEject(true);
  } else {
    m_ejected = false;
    m_poller->RequestEject(false);
  }
}

void MainWindow::ChangeDrive(int index) {
  if (index < 0) return;
  m_view.SaveCDInfo();
  QPointer<MainWindow> self(this);
  m_poller->RequestDrive(index);
  m_poller->Post([self](CDreloLibrary&) {
    gui::PostToGuiThread([self] {
      if (!self) return;
      Config().Save();  // the library keeps the active drive in the settings
      self->FillDriveBox();
    });
  });
}

void MainWindow::SelectProfile(const QString& name) {
  m_view.SaveCDInfo();
  Config().LoadProfile(S(name));
  Config().Save();
  SettingsChanged();
}

void MainWindow::SaveProfile() {
  bool ok = false;
  const QString name = QInputDialog::getText(this, "Save current settings to profile", "Profile name:",
                                             QLineEdit::Normal, QString(), &ok)
                           .trimmed();
  if (!ok || name.isEmpty()) return;
  if (!Config().SaveCurrentToProfile(S(name))) {
    QMessageBox::warning(this, windowTitle(), QString("\"%1\" cannot name a profile.").arg(name));
    return;
  }
  FillProfileBox();
}

void MainWindow::DeleteProfile() {
  const QString name = m_profiles->currentText();
  if (!Config().DeleteProfile(S(name))) return;
  SettingsChanged();
}

void MainWindow::LanguageCommand(int id) {
  if (id == cmd::kLanguageCheckUpdates) {
    QDesktopServices::openUrl(QUrl(Q(Language().UpdateLocation())));
    return;
  }
  if (!ChooseLanguageCommand(id)) return;
  Translate();
  UpdateStatusLine();
}

void MainWindow::StartPlayerProcess() {
  // "plym-ripper -play" in the same program directory.
  QProcess::startDetached(QCoreApplication::applicationFilePath(), {"--home", Q(Config().GetAppPath()), "-play"});
}

void MainWindow::ShowAbout() {
  QMessageBox::about(this, "About Plym Audio CD Ripper",
                     QString("<b>Plym Audio CD Ripper</b> %1<p>Rips audio CDs and converts audio files.</p>")
                         .arg(Q(Config().GetVersion())));
}
