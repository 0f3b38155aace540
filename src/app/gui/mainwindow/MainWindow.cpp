/*
 * Builds the main window's album form, track list, menus and toolbars, and ties them to m_view,
 * which holds the album, the edited fields and the view state. A CDrivePoller reads the drive on
 * its own thread and posts NewDisc, DiscRemoved and Tick events back to the GUI thread, where they
 * update m_view and the widgets. Commands run through RunCommand, which calls a registered hook if
 * there is one and RunBuiltIn otherwise; UpdateCommands re-evaluates each action from the handler
 * check, the view's rule and the hook's condition. m_filling is raised while code fills widgets,
 * so their change signals are not taken as user edits.
 */
#include "app/gui/mainwindow/MainWindow.h"

#include <sys/resource.h>

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>

#include "app/gui/GuiApplication.h"
#include "app/gui/QtUserInterface.h"
#include "app/gui/dialogs/CopyDlg.h"
#include "app/gui/widgets/ElidedLabel.h"
#include "app/gui/mainwindow/TrackList.h"
#include "app/gui/widgets/CoverView.h"
#include "app/gui/mainwindow/WindowLayout.h"
#include "app/gui/widgets/Translate.h"
#include "core/Config.h"
#include "core/Language.h"
#include "disc/DreloLibrary.h"
#include "disc/GenreTable.h"
#include "metadata/CoverArt.h"
#include "models/DriveChoice.h"

MainWindow::MainWindow(Options options, QWidget* parent) : QMainWindow(parent), m_options(options) {
  // The drive is watched on its own thread; its events come back through the event loop. It starts
  // first, so the disc is read while the widgets are built.
  m_poller = std::make_unique<CDrivePoller>([this](const CDrivePoller::Event& e) {
    // The callback runs on the poller's thread; the QPointer lets the posted lambda find out
    // whether the window still exists when it runs.
    QPointer<MainWindow> self(this);
    gui::PostToGuiThread([self, e] {
      // m_closing also drops events that arrive once shutdown has begun.
      if (!self || self->m_closing) return;
      switch (e.kind) {
        case CDrivePoller::Event::NewDisc:
          qCInfo(lcStartup, "disc read after %lld ms", MillisecondsSinceStart());
          self->OnNewDisc(*e.album);
          break;
        case CDrivePoller::Event::DiscRemoved: self->OnDiscRemoved(); break;
        case CDrivePoller::Event::Tick: self->OnTick(e.freeMB); break;
      }
    });
  });
  m_poller->SetOutputFolder(Config().GetMP3OutputDir());
  // Close the tray, as a program that reads discs does when it starts.
  m_poller->Post([](CDreloLibrary& lib) {
    // Runs on the poller's thread; it is skipped when the current drive is a disc image.
    if (!lib.IsImageDrive(lib.CurrentDrive())) lib.Eject(false);
  });
  // The poller object exists either way, so later calls on m_poller are valid even when its thread
  // is never started.
  if (m_options.startPoller) m_poller->Start();
  setObjectName("MainWindow");
  setWindowTitle("Plym Audio CD Ripper");
  setWindowIcon(QIcon(":/plym-ripper.png"));
  setAcceptDrops(true);
  CreateActions();
  setCentralWidget(CreateForm());
  CreateMenus();
  CreateToolBars();
  m_status = new ElidedLabel;
  statusBar()->addWidget(m_status, 1);
  Translate();
  FillGenreBox();
  FillDriveBox();
  ShowAlbum();
  UpdateCommands();
  resize(860, 560);
  // Runs after resize, so a stored layout wins over the default size.
  RestoreWindowLayout(*this, *m_tracks, Config().Ini());
}

MainWindow::~MainWindow() {
  // Raised before the poller stops, so events it posts while stopping are ignored.
  m_closing = true;
  if (m_poller) m_poller->Stop();
}

QWidget* MainWindow::CreateForm() {
  auto* form = new QWidget;
  form->setObjectName("form");
  auto* album = WithId(new QGroupBox("Album"), 1396);
  auto* grid = new QGridLayout(album);
  m_artist = WithId(new QLineEdit, 1039);
  m_album = WithId(new QLineEdit, 1040);
  // Artist and album keep room for a name however narrow the window gets.
  for (QLineEdit* e : {m_artist, m_album}) e->setMinimumWidth(e->fontMetrics().averageCharWidth() * 22);
  m_year = WithId(new QLineEdit, 1081);
  m_year->setMaxLength(16);
  m_year->setMaximumWidth(90);
  m_genre = WithId(new QComboBox, 1002);
  m_genre->setEditable(true);
  // A typed genre reaches the view through currentTextChanged but is never added to the list.
  m_genre->setInsertPolicy(QComboBox::NoInsert);
  m_genre->setMinimumContentsLength(14);
  m_offset = WithId(new QSpinBox, 1119);
  // Offsets from -9999 to 9999.
  m_offset->setRange(-9999, 9999);
  m_offset->setMaximumWidth(90);
  // The buddy makes each label's & mnemonic move focus to its field.
  auto label = [](const char* text, int id, QWidget* buddy) {
    auto* l = WithId(new QLabel(text), id);
    l->setBuddy(buddy);
    return l;
  };
  grid->addWidget(label("A&rtist:", 1397, m_artist), 0, 0);
  grid->addWidget(m_artist, 0, 1);
  grid->addWidget(label("&Year:", 1398, m_year), 0, 2);
  grid->addWidget(m_year, 0, 3);
  grid->addWidget(label("Al&bum:", 1399, m_album), 1, 0);
  grid->addWidget(m_album, 1, 1);
  grid->addWidget(label("&Genre:", 1401, m_genre), 1, 2);
  grid->addWidget(m_genre, 1, 3);
  grid->addWidget(label("Track off&set:", 1402, m_offset), 0, 4);
  grid->addWidget(m_offset, 0, 5);
  m_cover = new CoverView;
  // The cover spans both rows in column 6, at the right.
  grid->addWidget(m_cover, 0, 6, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
  // Column 1, holding artist and album, takes any extra width.
  grid->setColumnStretch(1, 1);

  m_tracks = new TrackList;
  auto* layout = new QVBoxLayout(form);
  layout->addWidget(album);
  layout->addWidget(m_tracks, 1);

  // textEdited fires only for user edits, never for setText, so these three need no m_filling
  // check; the genre and offset signals also fire when code sets them and check the flag.
  connect(m_artist, &QLineEdit::textEdited, this, [this](const QString& t) { m_view.SetArtist(S(t)); });
  connect(m_album, &QLineEdit::textEdited, this, [this](const QString& t) { m_view.SetAlbum(S(t)); });
  connect(m_year, &QLineEdit::textEdited, this, [this](const QString& t) { m_view.SetYear(S(t)); });
  connect(m_genre, &QComboBox::currentTextChanged, this, [this](const QString& t) {
    if (!m_filling) m_view.SetGenre(S(t));
  });
  connect(m_offset, &QSpinBox::valueChanged, this, [this](int v) {
    if (m_filling) return;
    m_view.SetTrackOffset(v);
    // A new offset renumbers the track column from the view's rows.
    m_tracks->SetTrackColumn(m_view.Rows());
  });
  connect(m_cover, &CoverView::imageChosen, this, &MainWindow::SetCover);
  // An empty path reaches SetCover, which stores it as no cover.
  connect(m_cover, &CoverView::removeRequested, this, [this] { SetCover({}); });
  connect(m_tracks, &TrackList::rowRenamed, this, [this](int row, const QString& t) { m_view.RenameRow(row, S(t)); });
  connect(m_tracks, &TrackList::contextMenuAt, this, [this](const QPoint& p) { m_contextMenu->exec(p); });
  connect(m_tracks, &QTreeWidget::itemSelectionChanged, this, [this] {
    UpdateStatusLine();
    UpdateCommands();
  });
  // Caught in eventFilter, which reacts to double-clicks on the genre box.
  m_genre->installEventFilter(this);
  return form;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_genre && event->type() == QEvent::MouseButtonDblClick)
    QMessageBox::information(this, windowTitle(), "Enter New Genre Entry");
  // The event is passed on, so the combo box still gets the double-click.
  return QMainWindow::eventFilter(watched, event);
}

// ---- The view ----

void MainWindow::ShowAlbum() {
  // Raised while the fields are filled, so the genre and offset handlers do not write these values
  // back to the view.
  m_filling = true;
  const AlbumFields& f = m_view.Fields();
  m_artist->setText(Q(f.artist));
  m_album->setText(Q(f.album));
  m_year->setText(Q(f.year));
  FillGenreBox();
  m_genre->setCurrentText(Q(f.genre));
  m_offset->setValue(m_view.TrackOffset());
  m_filling = false;
  const bool disc = m_view.HasDisc();
  // Without a disc, every album field and the cover are disabled.
  for (QWidget* w : std::initializer_list<QWidget*>{m_artist, m_album, m_year, m_genre, m_offset, m_cover})
    w->setEnabled(disc);
  m_cover->SetImage(disc ? Q(m_view.Album().GetRelease().coverFile) : QString());
  ShowRows();
}

void MainWindow::SetCover(const QString& path) {
  // Without a disc there is no album to take a cover.
  if (!m_view.HasDisc()) return;
  std::string stored, problem;
  // An empty path skips storing, leaving `stored` empty, which clears the cover. Otherwise
  // StoreChosenCover fills `stored`; on failure its message is shown and the view keeps its old
  // cover.
  if (!path.isEmpty() && !StoreChosenCover(S(path), m_view.Album(), stored, problem)) {
    QMessageBox::warning(this, windowTitle(), Q(problem));
    return;
  }
  m_view.SetCoverFile(stored);
  m_cover->SetImage(Q(stored));
}

void MainWindow::ShowRows() {
  m_tracks->SetRows(m_view.Rows());
  // While the view is Starting the list says the CD is being read, even before a disc is known.
  m_tracks->SetPlaceholder(m_view.State() == ViewState::Starting ? "Reading the CD..."
                           : !m_view.HasDisc()                   ? "No audio CD in the drive."
                                                                 : "The CD has no tracks.");
  // The list is off without a disc and while a job runs.
  m_tracks->setEnabled(m_view.HasDisc() && m_view.State() != ViewState::Job);
  UpdateStatusLine();
}

void MainWindow::FillGenreBox() {
  // The caller's flag is kept and restored, so a call from inside ShowAlbum does not lower it
  // early.
  const bool filling = m_filling;
  m_filling = true;
  // The current text survives the clear, including a typed genre that is not in the table.
  const QString current = m_genre->currentText();
  m_genre->clear();
  QStringList names;
  for (const GenreEntry& g : Genres().Entries()) names << Q(g.name);
  // A name found twice in the table is listed once; the list is sorted ignoring case.
  names.removeDuplicates();
  names.sort(Qt::CaseInsensitive);
  m_genre->addItems(names);
  m_genre->setCurrentText(current);
  m_filling = filling;
}

void MainWindow::FillDriveBox() {
  // The names come from the library, which selects each drive in turn to name it: that runs on the
  // poller's thread, between two polls.
  auto show = [this](const std::vector<DriveEntry>& drives) {
    // Filling the box fires its change signals; the raised flag marks them as not the user's
    // choice.
    m_filling = true;
    m_drives->clear();
    // Long names are cut in the middle; the tooltip has the whole path.
    const int room = m_drives->fontMetrics().averageCharWidth() * 40;
    int current = -1;
    QString activePath;
    for (const DriveEntry& d : drives) {
      // Each entry is known by its data, not its text: a drive's library index, -1 for the
      // placeholder, kOpenImageEntry for the image entry.
      m_drives->addItem(m_drives->fontMetrics().elidedText(Q(d.label), Qt::ElideMiddle, room), d.index);
      m_drives->setItemData(m_drives->count() - 1, Q(d.path), Qt::ToolTipRole);
      if (d.active) {
        current = m_drives->count() - 1;
        activePath = Q(d.path);
      }
    }
    // With no drives, the placeholder says whether the CD library is loaded.
    if (drives.empty())
      m_drives->addItem(DreloLib().IsLoaded() ? "No CD drive found" : "CD reading library not loaded", -1);
    m_drives->insertSeparator(m_drives->count());
    m_drives->addItem("Open Disc Image...", kOpenImageEntry);
    // With no active entry, the first item is selected, for example the placeholder.
    m_drives->setCurrentIndex(std::max(current, 0));
    m_drives->setToolTip(activePath);
    m_filling = false;
  };
  // Without a poller, the drives are listed right here on the GUI thread.
  if (!m_poller) {
    show(ListDrives(DreloLib()));
    return;
  }
  QPointer<MainWindow> self(this);
  m_poller->Post([self, show](CDreloLibrary& lib) {
    // Held in a shared_ptr, so copying the lambda for the GUI thread does not copy the vector.
    auto drives = std::make_shared<std::vector<DriveEntry>>(ListDrives(lib));
    gui::PostToGuiThread([self, show, drives] {
      // The window may be gone by the time the list arrives.
      if (self) show(*drives);
    });
  });
}

void MainWindow::FillProfileBox() {
  m_filling = true;
  m_profiles->clear();
  for (const std::string& p : Config().ListProfiles()) m_profiles->addItem(Q(p));
  m_profiles->setCurrentText(Q(Config().SelectCurrentProfile()));
  m_filling = false;
  // The profile index feeds defaultProfile in Facts, so the commands are evaluated again.
  UpdateCommands();
}

void MainWindow::UpdateStatusLine() {
  // First the override text, then the last job's summary, then the view's line built from the
  // selection and free space.
  if (!m_statusOverride.isEmpty()) m_status->setText(m_statusOverride);
  else if (!m_jobSummary.isEmpty()) m_status->setText(m_jobSummary);
  else m_status->setText(Q(m_view.StatusLine(SelectedRows(), m_freeMB)));
}

QString MainWindow::StatusText() const { return m_status->text(); }

void MainWindow::SetStatusText(const QString& text) {
  m_statusOverride = text;
  UpdateStatusLine();
}

std::vector<int> MainWindow::SelectedRows() const { return m_tracks->SelectedRows(); }

// ---- Commands ----

ViewFacts MainWindow::Facts() const {
  ViewFacts f = m_view.Facts();
  // No profile box, an empty one (index -1) or the first profile all count as the default.
  // pluginsLoaded is always true here; features that need plug-ins add that check as their hook's
  // condition.
  f.defaultProfile = m_profiles == nullptr || m_profiles->currentIndex() <= 0;
  // Features bring their own conditions with their handlers (plug-ins loaded, playback position).
  f.pluginsLoaded = true;
  return f;
}

bool MainWindow::HasHandler(int id) const {
  // A registered hook counts before the list below.
  if (FindGuiCommand(id)) return true;
  switch (id) {
    // Windows of later work: enabled once their handlers are registered.
    case cmd::kConvertWav:
    case cmd::kDecodeToWav:
    case cmd::kReencode:
    case cmd::kAddRiffWav:
    case cmd::kStripRiffWav:
    case cmd::kSettings:
    case cmd::kCDSettings:
    case cmd::kPlay:
    case cmd::kStop:
    case cmd::kPause:
    case cmd::kNext:
    case cmd::kPrevious:
    case cmd::kFastForward:
    case cmd::kFastRewind:
    case cmd::kWinampPlugins:
    case cmd::kRecord:
      // These commands stay disabled until a feature registers a handler for them.
      return false;
    case cmd::kMediaPlayer:
      // Enabled once a player window factory has been registered.
      return bool(PlayerWindow());
    default:
      // Every other command is built in and handled by RunBuiltIn.
      return true;
  }
}

bool MainWindow::IsEnabled(int id) const { return DisabledReason(id).isEmpty(); }

QString MainWindow::DisabledReason(int id) const {
  // Checked in order: handler, then the view's rule for the state, then the hook's condition; the
  // first failure's text is returned, and empty means enabled.
  if (!HasHandler(id)) return "Not available in this version of the program.";
  if (const CommandBlock block = WhyDisabled(id, Facts()); block != CommandBlock::None) return CommandBlockText(block);
  const GuiCommandHook* hook = FindGuiCommand(id);
  if (hook && hook->condition && !hook->condition()) return "Not available at the moment.";
  return {};
}

void MainWindow::UpdateCommands() {
  // A disabled command says why: in the status bar while its menu item is highlighted and in the
  // tooltip of its toolbar button.
  for (auto& [id, action] : m_actions) {
    const QString reason = DisabledReason(id);
    action->setEnabled(reason.isEmpty());
    action->setStatusTip(reason);
    // plymTip holds the base tooltip, so the reason is appended to it afresh each time and reasons
    // never pile up.
    const QString tip = action->property("plymTip").toString();
    action->setToolTip(reason.isEmpty() ? tip : tip + "\n" + reason);
  }
  // The drive box follows the Select Drive command; the profile box is disabled only during a job.
  if (m_drives) m_drives->setEnabled(IsEnabled(cmd::kSelectDrive));
  if (m_profiles) m_profiles->setEnabled(m_view.State() != ViewState::Job);
}

QAction* MainWindow::Action(int id) const {
  auto it = m_actions.find(id);
  return it == m_actions.end() ? nullptr : it->second;
}

bool MainWindow::RunCommand(int id, const QStringList& files) {
  // A disabled command returns false without running; OpenFiles uses that to show its message.
  if (!IsEnabled(id)) return false;
  if (const GuiCommandHook* hook = FindGuiCommand(id)) {
    GuiCommandContext context{*this, files};
    // A registered hook wins over a built-in command of the same id.
    hook->handler(context);
  } else {
    RunBuiltIn(id);
  }
  // The handler may have changed the state, so every command is evaluated again.
  UpdateCommands();
  return true;
}

void MainWindow::EnterState(ViewState state) {
  if (state == ViewState::Job) {
    // A new job: nothing of the last one stays in the status bar.
    statusBar()->clearMessage();
    m_jobSummary.clear();
    UpdateStatusLine();
  }
  m_view.EnterState(state);
  // The drive poll pauses during a job and while the settings sheet is open.
  m_poller->SetPaused(state == ViewState::Job || state == ViewState::Settings);
  m_tracks->setEnabled(m_view.HasDisc() && state != ViewState::Job);
  UpdateCommands();
}

void MainWindow::LeaveState() {
  // RestoreState returns the view to the state before; the pause and the list follow that state,
  // so leaving one passing state can still leave another one in force.
  m_view.RestoreState();
  const ViewState s = m_view.State();
  m_poller->SetPaused(s == ViewState::Job || s == ViewState::Settings);
  m_tracks->setEnabled(m_view.HasDisc() && s != ViewState::Job);
  UpdateCommands();
}

void MainWindow::SettingsChanged() {
  // The edited album is saved before the disc is read again with the new settings.
  m_view.SaveCDInfo();
  m_poller->SetOutputFolder(Config().GetMP3OutputDir());
  FillDriveBox();
  FillProfileBox();
  FillGenreBox();
  m_poller->RequestRead();
  UpdateCommands();
}

// ---- Poller events ----

void MainWindow::OnNewDisc(const CDInfo& album) {
  m_ejected = false;
  m_view.LoadDisc(album);
  ShowAlbum();
  // Static, so only the first disc shown in the process logs the start-up timing.
  static bool first = true;
  if (first) {
    first = false;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);  // CPU time says what the start costs on a machine that is not busy
    // User plus system CPU time in ms; for example 1 s 200000 µs user and 0 s 500000 µs system
    // give 1000 + 700 = 1700 ms.
    const long cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
    qCInfo(lcStartup, "album and %d tracks shown %lld ms after the start (%ld ms of CPU time)",
           m_tracks->topLevelItemCount(), static_cast<long long>(MillisecondsSinceStart()), cpuMs);
  }
  if (Config().SelectAllCDTracks) m_tracks->selectAll();
  UpdateStatusLine();
  UpdateCommands();
  if (m_options.autoRip || Config().AutoRip) {
    // Queued, so the rip starts after this handler has returned and the new disc is on screen;
    // RunCommand still refuses it if the command is disabled by then.
    QMetaObject::invokeMethod(this, [this] { RunCommand(cmd::kExtractCompressed); }, Qt::QueuedConnection);
  }
}

void MainWindow::OnDiscRemoved() {
  m_view.DiscRemoved();
  ShowAlbum();
  UpdateCommands();
}

void MainWindow::OnTick(long freeMB) {
  m_freeMB = freeMB;
  UpdateStatusLine();
}

void MainWindow::OpenFiles(const QStringList& files) {
  // An empty list does nothing.
  if (files.isEmpty()) return;
  // For 3 files the message reads "3 file(s) received: ..." and stays 8 seconds.
  if (!RunCommand(cmd::kConvertWav, files))
    statusBar()->showMessage(QString("%1 file(s) received: converting files is not available now").arg(files.size()), 8000);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry URLs are accepted.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
  QStringList files;
  // Non-local URLs are dropped.
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  event->acceptProposedAction();
  // A disc image (its cue sheet or toc file) becomes the drive; sound files are converted.
  for (const QString& f : files)
    if (IsDiscImageName(S(f))) {
      // The first disc image in the drop ends the handling: it is opened if the command is
      // enabled, and the other files of the drop are not converted.
      if (IsEnabled(cmd::kOpenImage)) OpenImage(f);
      return;
    }
  OpenFiles(files);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A rip (m_job) or a conversion (its window ends its job when the main window takes it down).
  if (m_job || m_view.State() == ViewState::Job) {
    const auto answer = QMessageBox::question(this, windowTitle(),
                                              "A job is running. Stop it and close the program?",
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // No is the default; any answer but Yes keeps the window open.
    if (answer != QMessageBox::Yes) {
      event->ignore();
      return;
    }
  }
  m_closing = true;
  gui::SetClosing(true);  // a question the worker asks now gets its cautious answer
  if (m_job) m_job->CancelAndWait();  // the unfinished file is removed
  m_poller->Stop();
  // The album edits are saved once the poller has stopped.
  m_view.SaveCDInfo();
  StoreWindowLayout(*this, *m_tracks, Config().Ini());  // written with the settings at the end
  event->accept();
}
