// The main window: the album fields and the track list of the disc in the drive, with the menus,
// the drive, profile and transport toolbars and the status line. A thin view over CMainViewModel;
// the drive is watched by a CDrivePoller on its own thread.
#pragma once
#include <QMainWindow>
#include <QPointer>

#include <map>
#include <memory>

#include "app/gui/dialogs/CopyDlg.h"
#include "app/gui/mainwindow/GuiCommands.h"
#include "models/DrivePoller.h"
#include "models/MainViewModel.h"

class CoverView;
class ElidedLabel;
class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QSpinBox;
class QToolBar;
class TrackList;

class MainWindow : public QMainWindow, public IMainWindow {
  Q_OBJECT
 public:
  static constexpr int kFormId = 3032;
  static constexpr int kOpenImageEntry = -2;  // the drive box's "Open Disc Image..." entry

  struct Options {
    bool autoRip = false;      // the command line asked to rip a newly read disc
    bool startPoller = true;   // tests may drive the poller's events themselves
  };

  explicit MainWindow(Options options, QWidget* parent = nullptr);
  ~MainWindow() override;

  // IMainWindow
  QWidget* Widget() override { return this; }
  CMainViewModel& View() override { return m_view; }
  std::vector<int> SelectedRows() const override;
  void EnterState(ViewState state) override;
  void LeaveState() override;
  void SettingsChanged() override;
  void UpdateCommands() override;
  void SetStatusText(const QString& text) override;

  // Runs a command as its menu item would (when it is enabled). False when it is disabled.
  bool RunCommand(int id, const QStringList& files = {});
  bool IsEnabled(int id) const;
  // Why a command is disabled, for the user; empty when it is enabled.
  QString DisabledReason(int id) const;
  QAction* Action(int id) const;
  QMenu* ContextMenu() const { return m_contextMenu; }
  // The status line's whole text (it may be shown cut in the middle).
  QString StatusText() const;
  TrackList* Tracks() const { return m_tracks; }
  CDrivePoller* Poller() const { return m_poller.get(); }
  CopyDlg* Job() const { return m_job; }
  // Files that a later start of the program handed over (or that were dropped on the window).
  void OpenFiles(const QStringList& files);
  // Makes a disc image the active drive (remembered among the recent images) and reads it; a file
  // that is no readable image is reported and the drive stays.
  void OpenImage(const QString& path);
  QComboBox* DriveBox() const { return m_drives; }
  // A later start named this drive (an index, a device or a disc image): the window switches to
  // it, unless a job runs (then it says so and stays).
  void UseDrive(const QString& drive);

  // Poller events, on the GUI thread (public for tests that play the drive's part).
  void OnNewDisc(const CDInfo& album);
  void OnDiscRemoved();
  void OnTick(long freeMB);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Construction (MainWindowMenus.cpp).
  void CreateActions();
  void CreateMenus();
  void CreateToolBars();
  void RebuildLanguageMenu();
  void Translate();
  QWidget* CreateForm();

  // The view.
  void ShowAlbum();
  // The cover the user dropped or chose (copied into the cover cache), or "" to remove it.
  void SetCover(const QString& path);
  void ShowRows();
  void UpdateStatusLine();
  void FillGenreBox();
  void FillDriveBox();
  void FillProfileBox();
  ViewFacts Facts() const;
  bool HasHandler(int id) const;
  bool RunBuiltIn(int id);

  // Commands (MainWindowCommands.cpp).
  void StartCdJob(bool compressed);
  void StartSectionJob();
  // Shows the progress dialog of a job whose tasks are in the task list and starts it.
  void OpenJob(std::unique_ptr<CRipJob> job);
  void JobClosed(bool completed);
  void ReadLocalSource(int id);
  void ReadRemote();
  void ReadMusicBrainz();
  void Submit();
  void BatchQuery();
  void CopyToClipboard();
  void ApplyCase(int id);
  void EditGenres();
  void ShowStatusDetails();
  void ClearStatus();
  void Eject();
  void ChangeDrive(int index);
  // File > Open Disc Image...: asks for a cue sheet or toc file and opens it.
  void OpenImageCommand();
  void SelectDriveCommand();
  void SelectProfile(const QString& name);
  void SaveProfile();
  void DeleteProfile();
  void LanguageCommand(int id);
  void StartPlayerProcess();
  void OpenManual();
  void ShowAbout();

  Options m_options;
  CMainViewModel m_view;
  std::unique_ptr<CDrivePoller> m_poller;
  std::map<int, QAction*> m_actions;
  QMenu* m_contextMenu = nullptr;
  QMenu* m_languageMenu = nullptr;
  TrackList* m_tracks = nullptr;
  CoverView* m_cover = nullptr;
  QLineEdit* m_artist = nullptr;
  QLineEdit* m_album = nullptr;
  QLineEdit* m_year = nullptr;
  QComboBox* m_genre = nullptr;
  QSpinBox* m_offset = nullptr;
  QComboBox* m_drives = nullptr;
  QComboBox* m_profiles = nullptr;
  ElidedLabel* m_status = nullptr;
  QString m_statusOverride;
  QString m_jobSummary;  // what the last job said, for a minute (cleared when the next one starts)
  long m_freeMB = -1;
  bool m_ejected = false;
  bool m_filling = false;
  bool m_closing = false;
  QPointer<CopyDlg> m_job;
};
