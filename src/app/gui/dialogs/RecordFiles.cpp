/*
 * Presents the recording settings of CRecordDialogModel and runs its recordings from the Record,
 * Pause and Stop buttons. ShowModel copies the model's fields into the controls once at start.
 * ReadControls copies them back before each model action that needs them: Record, a change of
 * length mode, and closing. A 200 ms timer calls the model's OnTimer for the status text, the two
 * input levels and whether a recording has ended, and then updates which buttons are enabled.
 * Closing stops the timer, closes the model and saves the configuration.
 */
#include "app/gui/dialogs/RecordFiles.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/gui/mainwindow/GuiCommands.h"
#include "app/gui/widgets/Translate.h"
#include "core/Config.h"

namespace {

// One channel's level bar: Levels() values are set on it directly on a 0..32768 range, with no
// text and at most 10 pixels high.
QProgressBar* LevelBar() {
  auto* bar = new QProgressBar;
  bar->setRange(0, 32768);
  bar->setTextVisible(false);
  bar->setMaximumHeight(10);
  return bar;
}

}  // namespace

RecordFiles::RecordFiles(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Record from Analog Input");
  std::string deviceProblem;
  // A device problem does not stop the dialog; its text is shown as a warning above the settings.
  m_model.LoadDevices(&deviceProblem);

  m_rate = WithId(new QComboBox, 1109);
  for (const std::string& r : CRecordDialogModel::SampleRateTexts()) m_rate->addItem(Q(r));
  auto* mono = WithId(new QRadioButton("Mono"), 1602);
  auto* stereo = WithId(new QRadioButton("Stereo"), 1603);
  m_channels = new QButtonGroup(this);
  // The button ids 0 and 1 are the model's m_nStereo and m_nRecordMode values, so ShowModel and
  // ReadControls pass them straight through.
  m_channels->addButton(mono, 0);
  m_channels->addButton(stereo, 1);
  auto* free = WithId(new QRadioButton("Free Length"), 1600);
  auto* limited = WithId(new QRadioButton("Record for just:"), 1601);
  m_length = new QButtonGroup(this);
  m_length->addButton(free, 0);
  m_length->addButton(limited, 1);
  m_seconds = WithId(new QSpinBox, 1135);
  m_seconds->setRange(0, CRecordDialogModel::kMaxSeconds);
  m_device = WithId(new QComboBox, 1133);
  for (const std::string& d : m_model.DeviceNames()) m_device->addItem(Q(d));
  m_folder = WithId(new QLineEdit, 1363);
  // The folder changes only through the browse button, which always leaves a trailing slash.
  m_folder->setReadOnly(true);
  auto* browse = new QToolButton;
  browse->setText("...");
  m_name = WithId(new QLineEdit, 1119);
  m_addSeqNr = WithId(new QCheckBox("Add sequential numbers to filename, starting with: "), 1207);
  m_seqNr = WithId(new QSpinBox, 1208);
  m_seqNr->setRange(0, CRecordDialogModel::kMaxSeqNr);
  m_type = WithId(new QComboBox, 1198);
  for (const std::string& e : m_model.EncoderNames()) m_type->addItem(Q(e));
  m_status = WithId(new QLabel, 1137);
  m_left = LevelBar();
  m_right = LevelBar();
  m_record = WithId(new QPushButton("Record"), 1131);
  m_pause = WithId(new QPushButton("Pause"), 1093);
  m_pause->setCheckable(true);
  m_stop = WithId(new QPushButton("Stop"), 1104);
  auto* cancel = WithId(new QPushButton("Cancel"), 2);

  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(new QLabel("Sample Rate"), row, 0);
  grid->addWidget(m_rate, row++, 1, 1, 3);
  grid->addWidget(new QLabel("Channels"), row, 0);
  grid->addWidget(mono, row, 1);
  grid->addWidget(stereo, row++, 2);
  grid->addWidget(free, row++, 1, 1, 3);
  grid->addWidget(limited, row, 1);
  auto* secondsRow = new QHBoxLayout;  // the spin box keeps its own width
  secondsRow->addWidget(m_seconds);
  secondsRow->addWidget(new QLabel("seconds"));
  secondsRow->addStretch(1);
  grid->addLayout(secondsRow, row++, 2, 1, 2);
  grid->addWidget(new QLabel("Input Device"), row, 0);
  grid->addWidget(m_device, row++, 1, 1, 3);
  grid->addWidget(new QLabel("Output Directory"), row, 0);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(m_folder, 1);
  folderRow->addWidget(browse);
  grid->addLayout(folderRow, row++, 1, 1, 3);
  grid->addWidget(new QLabel("Output Filename"), row, 0);
  grid->addWidget(m_name, row++, 1, 1, 3);
  grid->addWidget(m_addSeqNr, row, 1, 1, 2);
  grid->addWidget(m_seqNr, row++, 3);
  grid->addWidget(new QLabel("Output File Type"), row, 0);
  grid->addWidget(m_type, row++, 1, 1, 3);
  grid->addWidget(new QLabel("Recording Status"), row, 0);
  grid->addWidget(m_status, row++, 1, 1, 3);
  grid->addWidget(new QLabel("Level"), row, 0);
  auto* levels = new QVBoxLayout;
  levels->setSpacing(2);
  levels->addWidget(m_left);
  levels->addWidget(m_right);
  grid->addLayout(levels, row++, 1, 1, 3);
  grid->setColumnStretch(2, 1);

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {m_record, m_pause, m_stop}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addSpacing(6);
  layout->addLayout(buttons);
  if (!deviceProblem.empty()) {
    auto* warning = new QLabel(Q(deviceProblem));
    warning->setWordWrap(true);
    // Inserting at index 0 puts the warning above the settings grid.
    layout->insertWidget(0, warning);
  }

  // Switching between free and limited length reads all controls first, so the model decides from
  // current values whether the seconds box applies.
  connect(m_length, &QButtonGroup::idClicked, this, [this] {
    ReadControls();
    m_seconds->setEnabled(m_model.SecondsEnabled());
  });
  connect(browse, &QToolButton::clicked, this, [this] {
    const QString dir = QFileDialog::getExistingDirectory(this, Str(3175), m_folder->text(), QFileDialog::ShowDirsOnly);
    if (dir.isEmpty()) return;
    // A trailing '/' is added when missing; e.g. "/music" becomes "/music/".
    m_folder->setText(dir.endsWith('/') ? dir : dir + '/');
  });
  connect(m_record, &QPushButton::clicked, this, &RecordFiles::OnRecord);
  connect(m_pause, &QPushButton::clicked, this, [this] {
    m_model.Pause();
    UpdateButtons();
  });
  // Stop only tells the model; the next timer tick notices the ended recording and updates the
  // buttons and the sequence number.
  connect(m_stop, &QPushButton::clicked, this, [this] { m_model.Stop(); });
  connect(cancel, &QPushButton::clicked, this, &RecordFiles::reject);

  // The controls are filled before the timer starts, and the direct OnTimer call sets the status,
  // levels and buttons without waiting for the first 200 ms.
  ShowModel();
  TranslateDialog(this, kDialogId);
  m_timer = new QTimer(this);
  connect(m_timer, &QTimer::timeout, this, &RecordFiles::OnTimer);
  m_timer->start(200);
  OnTimer();
}

void RecordFiles::ShowModel() {
  m_rate->setCurrentIndex(m_model.m_nSampleRateIndex);
  // The model's m_nStereo and m_nRecordMode must be 0 or 1, the ids the buttons were given.
  m_channels->button(m_model.m_nStereo)->setChecked(true);
  m_length->button(m_model.m_nRecordMode)->setChecked(true);
  m_seconds->setValue(m_model.m_nSeconds);
  m_seconds->setEnabled(m_model.SecondsEnabled());
  m_device->setCurrentIndex(m_model.m_nDevice);
  m_folder->setText(Q(m_model.m_strOutputDir));
  m_name->setText(Q(m_model.m_strFileName));
  m_addSeqNr->setChecked(m_model.m_bAddSeqNr);
  m_seqNr->setValue(m_model.m_nSeqNr);
  m_type->setCurrentIndex(m_model.m_nEncoderType);
}

void RecordFiles::ReadControls() {
  m_model.m_nSampleRateIndex = m_rate->currentIndex();
  m_model.m_nStereo = m_channels->checkedId();
  m_model.m_nRecordMode = m_length->checkedId();
  m_model.m_nSeconds = m_seconds->value();
  // currentIndex is -1 for an empty combo box; max keeps the model's device and encoder indexes at
  // 0 or above.
  m_model.m_nDevice = std::max(0, m_device->currentIndex());
  m_model.m_strOutputDir = S(m_folder->text());
  // The file name is stored trimmed; e.g. " take " becomes "take".
  m_model.m_strFileName = S(m_name->text().trimmed());
  m_model.m_bAddSeqNr = m_addSeqNr->isChecked();
  m_model.m_nSeqNr = m_seqNr->value();
  m_model.m_nEncoderType = std::max(0, m_type->currentIndex());
}

void RecordFiles::OnRecord() {
  ReadControls();
  // Record returns true when the recording started; otherwise Message() says why.
  if (m_model.Record()) return UpdateButtons();
  // When the output file exists the user is asked, and Record(true) is tried after a Yes.
  // Declining, or a failed second try, shows no further message.
  if (m_model.OutputExists() &&
      QMessageBox::question(this, windowTitle(), Q(m_model.Message()) + "\nReplace it?") == QMessageBox::Yes &&
      m_model.Record(true))
    return UpdateButtons();
  // Other failures are shown as a warning.
  if (!m_model.OutputExists()) QMessageBox::warning(this, windowTitle(), Q(m_model.Message()));
}

void RecordFiles::OnTimer() {
  const CRecordDialogModel::Tick tick = m_model.OnTimer();
  m_status->setText(Q(tick.status));
  const auto levels = m_model.Levels();
  m_left->setValue(levels[0]);
  m_right->setValue(levels[1]);
  if (tick.ended) {
    // The spin box takes the model's sequence number again; otherwise the next ReadControls would
    // write the old value back before the next Record.
    m_seqNr->setValue(m_model.m_nSeqNr);
    if (!tick.problem.empty()) QMessageBox::warning(this, windowTitle(), Q(tick.problem));
  }
  UpdateButtons();
}

void RecordFiles::UpdateButtons() {
  m_record->setEnabled(m_model.CanRecord());
  m_pause->setEnabled(m_model.CanPause());
  // The Pause button's checked state follows the model rather than the click, so a pause the model
  // refused does not stay pressed.
  m_pause->setChecked(m_model.PausePressed());
  m_stop->setEnabled(m_model.CanStop());
}

QString RecordFiles::StatusText() const { return m_status->text(); }

void RecordFiles::reject() {
  // The choices are read back first, so the configuration saved below keeps them.
  ReadControls();
  // The timer stops before Close, so no tick reaches the model after it is closed.
  m_timer->stop();
  m_model.Close();
  Config().Save();
  QDialog::reject();
}

// Registers the record command: it opens this dialog modally over the main window and returns when
// it closes.
static const GuiCommandRegistration kRecordCommand{cmd::kRecord, [](GuiCommandContext& c) {
  RecordFiles dialog(c.window.Widget());
  dialog.exec();
}};
