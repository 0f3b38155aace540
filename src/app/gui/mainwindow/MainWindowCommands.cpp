// The handlers of the main window's own commands.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

#include "app/gui/QtUserInterface.h"
#include "app/gui/dialogs/CDdbDlg.h"
#include "app/gui/dialogs/CompareDlg.h"
#include "app/gui/dialogs/CopyDlg.h"
#include "app/gui/dialogs/GenreDlg.h"
#include "app/gui/dialogs/SectionDlg.h"
#include "app/gui/dialogs/SelectDriveDlg.h"
#include "app/gui/dialogs/StatusDetailsDlg.h"
#include "app/gui/dialogs/SystemInfoDlg.h"
#include "app/gui/mainwindow/MainWindow.h"
#include "app/gui/mainwindow/TrackList.h"
#include "app/gui/settings/PageDialog.h"
#include "app/gui/widgets/Translate.h"
#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "disc/DreloLibrary.h"
#include "metadata/AlbumServices.h"
#include "metadata/CoverArt.h"
#include "metadata/MusicBrainz.h"
#include "models/DriveChoice.h"
#include "models/settings/RemoteCddbPage.h"
#include "pipeline/FileNaming.h"
#include "pipeline/TaskBuilder.h"

namespace {

// Shows an information box under the program's fixed title. The handlers below use it for "nothing
// found" and "nothing to rip" messages, and use warning boxes for errors.
void Inform(QWidget* parent, const QString& text) { QMessageBox::information(parent, "Plym Audio CD Ripper", text); }

}  // namespace

// Maps a command id to its handler. It returns true once a case ran, even if that handler then did
// nothing, and false for any id without a case here.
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
      // As in most handlers here, SaveCDInfo runs before the album is used. The CDPlayer.ini write
      // is skipped when there is no disc.
      m_view.SaveCDInfo();
      if (m_view.HasDisc()) m_view.Album().SaveCDPlayerIni();
      break;
    case cmd::kSaveLocalCddb:
      m_view.SaveCDInfo();
      // The hook may be unset; then nothing is written and nothing is reported.
      if (GetCDInfoHooks().saveLocalCDDB) GetCDInfoHooks().saveLocalCDDB(m_view.Album());
      break;
    case cmd::kSubmitRemote: Submit(); break;
    case cmd::kBatchQuery: BatchQuery(); break;
    case cmd::kSubmitOptions: {  // the same dialog as the settings sheet's "Submit Options"
      plym::settings::CSubmitOptionsModel options;
      options.Create();
      // Config is saved only when the page dialog returns true, because the && short-circuits. A
      // failed save is reported with the config's own last error.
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
      // The poller is asked to read the disc again. The list is refilled through its events, not
      // here.
      m_poller->RequestRead();
      break;
    case cmd::kEditGenres: EditGenres(); break;
    case cmd::kOpenImage: OpenImageCommand(); break;
    case cmd::kSelectDrive: SelectDriveCommand(); break;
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
      // With no disc the information is gathered with a null album.
      const CDInfo* album = m_view.HasDisc() ? &m_view.Album() : nullptr;
      // The lambda writes lines through a reference, and lines is shown on the next line. So the
      // dialog relies on RunAndWait returning only after the lambda ran.
      m_poller->RunAndWait([&](CDreloLibrary&) { lines = SystemInformation(album); });
      SystemInfoDlg(lines, this).exec();
      break;
    }
    case cmd::kCompareFiles: CompareDlg(this).exec(); break;
    case cmd::kManual: OpenManual(); break;
    case cmd::kAbout: ShowAbout(); break;
    // Goes through the normal close path, so closeEvent decides whether the window really closes.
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
  // The selected rows are turned into audio tracks by the view model. An empty result stops here
  // with message 3060, before any job is made.
  options.tracks = m_view.AudioTracksOf(SelectedRows());
  options.trackOffset = m_view.TrackOffset();
  if (options.tracks.empty()) {
    Inform(this, Str(3060));
    return;
  }
  auto job = std::make_unique<CRipJob>();  // starts with an empty task list
  std::string error;
  // The tasks go into the shared TrackTaskList, not into the new job. The return value picks the
  // outcome: for example −1 shows error, 0 shows the same message 3060 as an empty selection, and
  // 4 opens the job.
  const int made = BuildCdJobTasks(m_view.Album(), options, TrackTaskList(), &error);
  if (made <= 0) {
    QMessageBox::warning(this, windowTitle(), made < 0 ? Q(error) : Str(3060));
    return;
  }
  OpenJob(std::move(job));
}

void MainWindow::StartSectionJob() {
  m_view.SaveCDInfo();
  // The section dialog edits the model in place. model.Spec is read only after the dialog was
  // accepted.
  CSectionModel model(m_view.Album(), m_view.AudioTracksOf(SelectedRows()));
  SectionDlg dlg(model, this);
  if (dlg.exec() != QDialog::Accepted) return;
  auto job = std::make_unique<CRipJob>();
  std::string error;
  // Any result of zero or less stops here, and the error text is shown as it is.
  if (BuildSectionTask(m_view.Album(), model.Spec(m_view.TrackOffset()), TrackTaskList(), &error) <= 0) {
    QMessageBox::warning(this, windowTitle(), Q(error));
    return;
  }
  Config().Save();  // keeps the output type the dialog chose
  OpenJob(std::move(job));
}

void MainWindow::OpenJob(std::unique_ptr<CRipJob> job) {
  // The window enters the job state before the dialog exists, and JobClosed leaves it again. m_job
  // is a QPointer, so it reads as null once the dialog object is gone.
  EnterState(ViewState::Job);
  m_job = new CopyDlg(std::move(job), true, this);
  // The status column is refreshed after each finished track, not only at the end of the job.
  m_job->onTrackFinished = [this](const TrackOutcome&) {  // a track is done: its status record changed
    m_view.RefreshStatusColumn();
    m_tracks->SetStatusColumn(m_view.Rows());
  };
  m_job->onClosed = [this](bool completed) { JobClosed(completed); };
  m_job->show();
  m_job->raise();
  // Start is called only after the callbacks are set and the dialog is shown. That way the first
  // finished track or an early close already reaches this window.
  m_job->Start();
}

void MainWindow::JobClosed(bool completed) {
  // What the job did, the verification's verdict and the log's place stay in the status bar for a
  // minute (the job's dialog says it in full).
  QStringList summary;
  if (m_job) {
    // The result is read while m_job still points at the dialog, which happens before m_job is
    // cleared below.
    const JobResult result = m_job->Result(completed);
    summary << Q(result.headline);
    for (const std::string& d : result.details)
      if (d.rfind("AccurateRip", 0) == 0 || d.rfind("CTDB: ", 0) == 0 || d.rfind("Rip log: ", 0) == 0) summary << Q(d);
  }
  m_jobSummary = summary.join("   ");
  const QString shown = m_jobSummary;
  QPointer<MainWindow> self(this);
  // 60000 ms is one minute. The summary is cleared only if the window still exists and the text is
  // still this job's, so a newer job's summary is left alone.
  QTimer::singleShot(60000, this, [self, shown] {
    if (self && self->m_jobSummary == shown) {
      self->m_jobSummary.clear();
      self->UpdateStatusLine();
    }
  });
  // m_job is cleared before LeaveState, so anything that then checks Job() sees no job running.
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
  // The source is read into a copy. The album takes the texts only when something was found, so a
  // failed read leaves it untouched.
  CDInfo copy = m_view.Album();
  bool found = false;
  switch (id) {
    case cmd::kReadLocalCddb: found = copy.ReadLocalCDDB(); break;
    case cmd::kReadCDPlayerIni: found = copy.ReadCDPlayerIni(); break;
    case cmd::kReadCDText: found = copy.ReadCDText(); break;
    // ReadFromWinampDB returns an int, and only 1 counts as found.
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
    // This last branch covers the Winamp source, along with any other id that reaches this method.
    Inform(this, Str(3703));
  }
}

void MainWindow::ReadRemote() {
  m_view.SaveCDInfo();
  // The lookup lambda owns a shared copy of the album. The texts go back into the album only when
  // RunLookup returns non-zero.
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
  // Without a disc the command ends silently.
  if (!m_view.HasDisc()) return;
  // The lookup fills a copy; the album changes only when a release was found and taken.
  auto copy = std::make_shared<CDInfo>(m_view.Album());
  const int found = RunLookupDialog(
      [copy](ILookupProgress& progress, CCancelToken& cancel) {
        progress.SetStatus("Asking MusicBrainz");
        std::string problem;
        if (ReadFromMusicBrainz(*copy, &cancel, &problem)) {
          progress.AppendLog("Album found\r\n");
          // The cover fetch runs only when cover art is enabled. A failed fetch never changes the
          // result of 1. A failure with an empty problem text is not logged.
          if (CoverArtEnabled()) {
            progress.SetStatus("Fetching the front cover from the Cover Art Archive");
            std::string coverProblem;
            if (!FetchAlbumCover(*copy, &cancel, &coverProblem) && !coverProblem.empty())
              progress.AppendLog("No front cover: " + coverProblem + "\r\n");
          }
          return 1;
        }
        // On failure the reason goes to both the log and the status line, and 0 leaves the album
        // as it was.
        progress.AppendLog(problem + "\r\n");
        progress.SetStatus(problem);  // the dialog stays open with the reason
        return 0;
      },
      LookupService::MusicBrainz);
  if (found) {
    m_view.TakeAlbumTexts(*copy);
    m_view.MarkModified();  // kept as the disc's album when it is saved
    ShowAlbum();
  }
}

void MainWindow::Submit() {
  m_view.SaveCDInfo();
  // A non-empty problem text stops the submission before any lookup runs.
  if (std::string problem = SubmissionProblem(m_view.Album()); !problem.empty()) {
    QMessageBox::warning(this, windowTitle(), Q(problem));
    return;
  }
  auto copy = std::make_shared<CDInfo>(m_view.Album());
  if (RunLookup([copy](ILookupProgress& progress, CCancelToken& cancel) {
        return SubmitRemoteCDDB(*copy, &progress, &cancel);
      })) {
    // After a successful submission the texts of the submitted copy are taken back into the album.
    m_view.TakeAlbumTexts(*copy);
    ShowAlbum();
  }
}

void MainWindow::BatchQuery() {
  m_view.SaveCDInfo();
  // The batch lookup's result is not checked. Afterwards the current disc's album is read from the
  // local CDDB source, and message 3092 is shown when it is not there.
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
  // With no clipboard object the copy is abandoned with a warning.
  if (!clipboard) {
    QMessageBox::warning(this, windowTitle(), Str(3143));
    return;
  }
  clipboard->setText(Q(m_view.ClipboardText()));
}

void MainWindow::ApplyCase(int id) {
  // Any id that is not one of the four case commands, which means kSwapArtistTrack when called
  // from RunBuiltIn, becomes kCaseSwap.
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
  // The genre box is refilled only when the dialog was accepted.
  if (dlg.exec() == QDialog::Accepted) FillGenreBox();
}

// ---- Status records ----

void MainWindow::ShowStatusDetails() { StatusDetailsDlg(Q(m_view.StatusDetails(SelectedRows())), this).exec(); }

void MainWindow::ClearStatus() {
  // The status records are cleared in the view model first. The track list's status column is then
  // redrawn from the new rows.
  m_view.ClearStatus();
  m_tracks->SetStatusColumn(m_view.Rows());
}

// ---- Drive and profiles ----

void MainWindow::Eject() {
  // m_ejected records whether this window last opened the tray, so the command toggles. The first
  // call clears the shown disc and opens the tray, and the next call closes it. JobClosed also
  // sets the flag, so after an eject at the end of a job the next call closes the tray.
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
  // Negative indexes are ignored, for example −1 from an empty drive box or kOpenImageEntry (−2).
  if (index < 0) return;
  m_view.SaveCDInfo();
  QPointer<MainWindow> self(this);
  m_poller->RequestDrive(index);
  // This is queued on the poller after RequestDrive. It then hops to the GUI thread to save the
  // config and refill the box. The QPointer lets it do nothing if the window was destroyed in the
  // meantime.
  m_poller->Post([self](CDreloLibrary&) {
    gui::PostToGuiThread([self] {
      if (!self) return;
      Config().Save();  // the library keeps the active drive in the settings
      self->FillDriveBox();
    });
  });
}

void MainWindow::OpenImageCommand() {
  // Starts in the folder of the newest image, else in the home folder.
  QString folder = QDir::homePath();
  std::vector<DriveEntry> drives;
  // The drive list is read on the poller's thread. The first entry that is an image gives the
  // start folder.
  m_poller->RunAndWait([&](CDreloLibrary& lib) { drives = ListDrives(lib); });
  for (const DriveEntry& d : drives)
    if (d.image) {
      folder = QFileInfo(Q(d.path)).absolutePath();
      break;
    }
  QFileDialog dlg(this, "Open Disc Image", folder, "Disc images (*.cue *.toc *.nrg);;All files (*)");
  dlg.setObjectName("openImageDialog");
  dlg.setFileMode(QFileDialog::ExistingFile);
  // A cancelled dialog or an empty selection opens nothing.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  OpenImage(dlg.selectedFiles().first());
}

void MainWindow::OpenImage(const QString& path) {
  m_view.SaveCDInfo();
  QPointer<MainWindow> self(this);
  // The path is converted to std::string before the work is posted. OpenImageDrive runs on the
  // poller's thread, and a negative index means failure with error set.
  m_poller->Post([self, file = S(path)](CDreloLibrary& lib) {
    std::string error;
    const int index = OpenImageDrive(lib, file, &error);
    gui::PostToGuiThread([self, index, error] {
      if (!self) return;
      if (index < 0) {
        QMessageBox::warning(self, self->windowTitle(), Q(error));
      } else {
        Config().Save();  // the library keeps the image and the active drive in the settings
        self->m_poller->RequestRead();
      }
      // The drive box is refilled whether the image opened or not.
      self->FillDriveBox();
    });
  });
}

void MainWindow::UseDrive(const QString& drive) {
  // A disabled Select Drive command is taken to mean that a job is running.
  if (!IsEnabled(cmd::kSelectDrive)) {
    QMessageBox::information(this, windowTitle(),
                             QString("The program was started again for the drive %1, but a job is running: "
                                     "choose the drive once it has ended.")
                                 .arg(drive));
    return;
  }
  bool isIndex = false;
  // Examples of how a name is handled: "2" parses as an index and goes to ChangeDrive(2).
  // "disc.cue", if it is an existing file, opens as an image. "/dev/sr1" is neither, so it is
  // looked up as a device.
  const int index = drive.toInt(&isIndex);
  if (isIndex) {
    ChangeDrive(index);
    return;
  }
  if (QFileInfo(drive).isFile()) {
    OpenImage(drive);
    return;
  }
  // A device: the library knows it among the system drives.
  m_view.SaveCDInfo();
  QPointer<MainWindow> self(this);
  m_poller->Post([self, path = S(drive)](CDreloLibrary& lib) {
    const int found = lib.AddImageDrive(path, false);
    // The device counts as usable only when AddImageDrive gives an index of zero or more and
    // selecting that index returns DR_OK.
    const bool ok = found >= 0 && lib.SelectDrive(found) == DR_OK;
    gui::PostToGuiThread([self, ok, path] {
      if (!self) return;
      if (!ok) QMessageBox::warning(self, self->windowTitle(), Q("Cannot use " + path + " as a drive."));
      else self->m_poller->RequestRead();
      // The config is saved and the box refilled even when the device could not be used.
      Config().Save();
      self->FillDriveBox();
    });
  });
}

void MainWindow::SelectDriveCommand() {
  std::vector<DriveEntry> drives;
  m_poller->RunAndWait([&](CDreloLibrary& lib) { drives = ListDrives(lib); });
  SelectDriveDlg dlg(drives, this);
  if (dlg.exec() != QDialog::Accepted) return;
  if (dlg.WantsImage()) {
    OpenImageCommand();
    return;
  }
  // The active drive is looked up so that choosing the drive already in use changes nothing. If
  // several entries were marked active, the last one would win.
  int active = -1;
  for (const DriveEntry& d : drives)
    if (d.active) active = d.index;
  if (dlg.ChosenDrive() >= 0 && dlg.ChosenDrive() != active) ChangeDrive(dlg.ChosenDrive());
}

void MainWindow::SelectProfile(const QString& name) {
  m_view.SaveCDInfo();
  // The profile is loaded, then saved as the current settings, then the whole window is refreshed
  // through SettingsChanged.
  Config().LoadProfile(S(name));
  Config().Save();
  SettingsChanged();
}

void MainWindow::SaveProfile() {
  bool ok = false;
  // The name is trimmed, so a cancelled dialog or a name of only spaces does nothing.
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
  // The profile deleted is whichever one the box currently shows. A refused delete is silent and
  // skips the refresh.
  const QString name = m_profiles->currentText();
  if (!Config().DeleteProfile(S(name))) return;
  SettingsChanged();
}

void MainWindow::LanguageCommand(int id) {
  if (id == cmd::kLanguageCheckUpdates) {
    // The check for updates only creates the lang folder and opens the update location. The other
    // ids choose a language and retranslate the window.
    plym::CreateDirectories(Config().GetAppPath() + "/lang");  // the user's own language files go here
    QDesktopServices::openUrl(QUrl(Q(Language().UpdateLocation())));
    return;
  }
  if (!ChooseLanguageCommand(id)) return;
  Translate();
  UpdateStatusLine();
}

void MainWindow::StartPlayerProcess() {
  // "plym-ripper -play" on the same folders: a portable folder is handed on, the XDG folders are
  // found again from the environment.
  QStringList arguments{"-play"};
  // For a portable setup the home folder is put before the flag, for example "--home", appPath,
  // "-play".
  if (plym::IsPortable()) arguments = QStringList{"--home", Q(Config().GetAppPath())} + arguments;
  // The player is started detached, and whether it started is not checked.
  QProcess::startDetached(QCoreApplication::applicationFilePath(), arguments);
}

void MainWindow::OpenManual() {
  const std::string manual = plym::FindManual();
  // An empty path means the manual was not found, and the user is told where it is looked for.
  if (manual.empty()) {
    QMessageBox::warning(this, windowTitle(),
                         "The manual is not installed (manual.html in the build's bin folder or in "
                         "share/doc/plym-audio-cd-ripper of the installation).");
    return;
  }
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Q(manual))))
    QMessageBox::warning(this, windowTitle(), "No program to show " + Q(manual) + " could be started.");
}

void MainWindow::ShowAbout() {
  // The version string fills the %1 in the About text.
  QMessageBox::about(this, "About Plym Audio CD Ripper",
                     QString("<b>Plym Audio CD Ripper</b> %1<p>Rips audio CDs and converts audio files.</p>")
                         .arg(ProgramVersion()));
}
