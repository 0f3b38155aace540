/*
 * A stand-alone player window whose list widget mirrors CPlayerModel's playlist row for row.
 * Button clicks call the model and then ShowState, which re-derives all enabled states, the bold
 * current entry and the seek slider from the model. A 250 ms timer polls the model for progress,
 * failures and moves to the next file. At static initialisation, a registration object installs a
 * factory for this window and a handler that passes later files to an open one.
 */
#include "app/gui/player/MediaPlayerWindow.h"

#include <algorithm>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "app/gui/mainwindow/GuiCommands.h"
#include "app/gui/widgets/Translate.h"
#include "core/Config.h"
#include "streams/ISndStream.h"

namespace {

QPushButton* TransportButton(QStyle::StandardPixmap icon, const QString& tip) {
  auto* b = new QPushButton;
  b->setIcon(QApplication::style()->standardIcon(icon));
  b->setToolTip(tip);
  b->setAccessibleName(tip);
  return b;
}

}  // namespace

MediaPlayerWindow::MediaPlayerWindow(const QStringList& files, QWidget* parent) : QWidget(parent) {
  setWindowTitle(Q(CPlayerModel::WindowTitle()));
  m_list = new QListWidget;
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_position = new QSlider(Qt::Horizontal);
  // An empty range until ShowState learns a duration.
  m_position->setRange(0, 0);
  m_time = new QLabel("00:00");
  m_status = new QLabel;
  m_status->setWordWrap(true);
  m_previous = TransportButton(QStyle::SP_MediaSkipBackward, "Previous");
  m_play = TransportButton(QStyle::SP_MediaPlay, "Play");
  m_pause = TransportButton(QStyle::SP_MediaPause, "Pause");
  // Checkable, so it can show the paused state set in ShowState.
  m_pause->setCheckable(true);
  m_stop = TransportButton(QStyle::SP_MediaStop, "Stop");
  m_next = TransportButton(QStyle::SP_MediaSkipForward, "Next");
  m_add = new QPushButton("Add...");
  m_remove = new QPushButton("Remove");

  auto* seekRow = new QHBoxLayout;
  seekRow->addWidget(m_position, 1);
  seekRow->addWidget(m_time);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {m_previous, m_play, m_pause, m_stop, m_next}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(m_add);
  buttons->addWidget(m_remove);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list, 1);
  layout->addLayout(seekRow);
  layout->addLayout(buttons);
  layout->addWidget(m_status);
  resize(520, 360);

  connect(m_list, &QListWidget::itemActivated, this, [this] { PlaySelected(); });
  connect(m_play, &QPushButton::clicked, this, [this] {
    // Play while paused resumes; otherwise, the selected entry starts from the beginning.
    if (m_model.IsPaused()) m_model.TogglePause();
    else PlaySelected();
    ShowState();
  });
  connect(m_pause, &QPushButton::clicked, this, [this] {
    m_model.TogglePause();
    ShowState();
  });
  connect(m_stop, &QPushButton::clicked, this, [this] {
    m_model.Stop();
    ShowState();
  });
  connect(m_next, &QPushButton::clicked, this, [this] {
    m_model.Next();
    ShowState();
  });
  connect(m_previous, &QPushButton::clicked, this, [this] {
    m_model.Previous();
    ShowState();
  });
  connect(m_add, &QPushButton::clicked, this, [this] { ChooseFiles(); });
  connect(m_remove, &QPushButton::clicked, this, [this] {
    QList<QListWidgetItem*> items = m_list->selectedItems();
    std::vector<int> rows;
    for (QListWidgetItem* item : items) rows.push_back(m_list->row(item));
    // Removal runs from the highest row down, so each removal leaves the indices still to be
    // removed unchanged in both the model and the list.
    std::sort(rows.rbegin(), rows.rend());
    for (int row : rows) {
      m_model.Remove(size_t(row));
      delete m_list->takeItem(row);
    }
    ShowState();
  });
  // While dragging, ShowState leaves the slider where the user holds it.
  connect(m_position, &QSlider::sliderPressed, this, [this] { m_dragging = true; });
  connect(m_position, &QSlider::sliderReleased, this, [this] {
    m_dragging = false;
    // The slider is in whole seconds, so 95 seeks to 95000 ms.
    m_model.SeekMs(int64_t(m_position->value()) * 1000);
    ShowState();
  });

  m_timer = new QTimer(this);
  connect(m_timer, &QTimer::timeout, this, &MediaPlayerWindow::Poll);
  m_timer->start(250);
  AddFiles(files);
  ShowState();
}

// Stops playback while the model and its player still exist.
MediaPlayerWindow::~MediaPlayerWindow() { m_model.Stop(); }

void MediaPlayerWindow::AddFiles(const QStringList& files) {
  std::vector<std::string> names;
  for (const QString& f : files) {
    names.push_back(S(f));
    auto* item = new QListWidgetItem(QFileInfo(f).fileName());
    item->setToolTip(f);
    m_list->addItem(item);
  }
  if (names.empty()) return;
  // Add returns the playlist index of the first new file, which is also its list row, because both
  // grow together.
  const size_t first = m_model.Add(names);
  // Starts the first new file only when nothing is playing; otherwise, the files just queue.
  if (!m_model.IsPlaying()) {
    m_list->setCurrentRow(int(first));
    PlaySelected();
  }
  ShowState();
}

void MediaPlayerWindow::PlaySelected() {
  // With no current row (-1), the first entry is used; an empty list returns here.
  const int row = std::max(0, m_list->currentRow());
  if (row >= m_list->count()) return;
  if (!m_model.PlayIndex(size_t(row))) m_status->setText(Q(m_model.Error()));
  ShowState();
}

void MediaPlayerWindow::ChooseFiles() {
  QString filter = "Sound files (";
  // The readable extensions are split on ';' and lower-cased. For example, "WAV;FLAC" gives "Sound
  // files (*.wav *.flac);;All files (*)".
  for (const QString& ext : Q(ReadableFileTypes("")).split(';')) filter += "*." + ext.toLower() + " ";
  filter = filter.trimmed() + ");;All files (*)";
  const QStringList files = QFileDialog::getOpenFileNames(this, "Add files", Q(Config().GetPlayDir()), filter);
  // A cancelled dialog yields an empty list, which AddFiles turns into nothing beyond list
  // bookkeeping.
  AddFiles(files);
}

void MediaPlayerWindow::Poll() {
  const CPlayerModel::PollResult r = m_model.Poll();
  if (r == CPlayerModel::PollResult::Failed) m_status->setText(Q(m_model.Error()));
  else if (r == CPlayerModel::PollResult::NextFile) m_status->setText(Q(m_model.Error()));  // skipped files, if any
  ShowState();
}

void MediaPlayerWindow::ShowState() {
  const int current = m_model.Current();
  for (int i = 0; i < m_list->count(); ++i) {
    QFont font = m_list->item(i)->font();
    // Only the current entry is bold, and only while something plays.
    font.setBold(i == current && m_model.IsPlaying());
    m_list->item(i)->setFont(font);
  }
  const int64_t length = m_model.DurationMs();
  // The range is in whole seconds: 185400 ms gives 0–185.
  m_position->setRange(0, int(length / 1000));
  m_position->setEnabled(m_model.IsPlaying() && length > 0);
  if (!m_dragging) m_position->setValue(int(m_model.PositionMs() / 1000));
  m_time->setText(Q(m_model.TimeText()));
  m_pause->setEnabled(m_model.IsPlaying());
  m_pause->setChecked(m_model.IsPaused());
  m_stop->setEnabled(m_model.IsPlaying());
  // With no current entry (-1), Next is enabled whenever the playlist has at least one file.
  m_next->setEnabled(current + 1 < int(m_model.Playlist().size()));
  m_previous->setEnabled(current >= 0);
  m_play->setEnabled(m_list->count() > 0);
  m_remove->setEnabled(!m_list->selectedItems().isEmpty());
}

QString MediaPlayerWindow::TimeText() const { return m_time->text(); }
QString MediaPlayerWindow::StatusText() const { return m_status->text(); }

namespace {

// The constant below is built at static initialisation, so both hooks are registered before any
// window is asked for.
struct PlayerRegistration {
  PlayerRegistration() {
    RegisterPlayerWindow([](const QStringList& files) -> QWidget* { return new MediaPlayerWindow(files); });
    RegisterPlayerFilesHandler([](QWidget* player, const QStringList& files) {
      // A widget that is not a player window gets nothing.
      if (auto* window = qobject_cast<MediaPlayerWindow*>(player)) window->AddFiles(files);
    });
  }
} const kPlayerRegistration;

}  // namespace
