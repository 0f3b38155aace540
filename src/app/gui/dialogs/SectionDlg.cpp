/*
 * Edits a CSectionModel: the output type, the file name, and a start and a stop position, each
 * made of a track and a minutes:seconds:frames offset. The dialog works on the caller's model
 * directly, so changes reach the model at once. ReadPositions writes all four parts of both
 * positions into the model, and ShowModel writes the model back into the boxes. The m_filling flag
 * keeps the boxes' change signals from feeding back into the model while the code fills them.
 * accept checks the name and the order of start and stop before it closes.
 */
#include "app/gui/dialogs/SectionDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/gui/widgets/Translate.h"
#include "core/Config.h"

SectionDlg::SectionDlg(CSectionModel& model, QWidget* parent) : QDialog(parent), m_model(model) {
  setWindowTitle("Record partial tracks");
  m_type = WithId(new QComboBox, 1538);
  m_type->addItems({"WAV file", "Compressed Audio File (Encoded)"});
  m_name = WithId(new QLineEdit, 1539);
  // Each position takes four consecutive ids from its first one, for the track, minutes, seconds
  // and frames; e.g. 1540 to 1543.
  m_from = MakePosition(1540);
  m_to = MakePosition(1550);
  m_info = new QLabel;  // string 3182, formatted
  QFont bold = m_info->font();
  bold.setBold(true);
  m_info->setFont(bold);

  auto* grid = new QGridLayout;
  int row = 0;
  grid->addWidget(WithId(new QLabel("Output type:"), 1560), row, 0);
  grid->addWidget(m_type, row++, 1, 1, 7);
  grid->addWidget(WithId(new QLabel("File name:"), 1561), row, 0);
  grid->addWidget(m_name, row++, 1, 1, 7);
  grid->addWidget(WithId(new QLabel("Minutes"), 1562), row, 3);
  grid->addWidget(WithId(new QLabel("Seconds"), 1563), row, 5);
  grid->addWidget(WithId(new QLabel("Frames"), 1564), row++, 7);
  auto addPosition = [&](const char* label, int id, const Position& p) {
    grid->addWidget(WithId(new QLabel(label), id), row, 0);
    grid->addWidget(p.track, row, 1);
    grid->addWidget(new QLabel("+"), row, 2);
    grid->addWidget(p.minutes, row, 3);
    grid->addWidget(new QLabel(":"), row, 4);
    grid->addWidget(p.seconds, row, 5);
    grid->addWidget(new QLabel(":"), row, 6);
    grid->addWidget(p.frames, row++, 7);
  };
  addPosition("Start at track:", 1565, m_from);
  addPosition("Stop at track:", 1566, m_to);
  grid->setColumnStretch(1, 1);

  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  WithId(box->button(QDialogButtonBox::Ok), 1);
  WithId(box->button(QDialogButtonBox::Cancel), 2);
  connect(box, &QDialogButtonBox::accepted, this, &SectionDlg::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addSpacing(6);
  layout->addWidget(m_info);
  layout->addWidget(box);

  m_filling = true;  // the model holds the initial positions; filling the boxes must not change them
  for (int t : m_model.Tracks()) {
    // Each track is shown as two digits and carries its number as item data, e.g. 7 as "07";
    // positions are found by that data, not by the list index.
    m_from.track->addItem(QString("%1").arg(t, 2, 10, QChar('0')), t);
    m_to.track->addItem(QString("%1").arg(t, 2, 10, QChar('0')), t);
  }
  m_filling = false;
  m_type->setCurrentIndex(m_model.compressed ? 1 : 0);
  m_name->setText(Q(m_model.name));
  ShowModel();
  // This handler runs after the one MakePosition connected, which has already read all the boxes.
  // SetToTrack then moves the stop, and ShowModel refills the boxes from the model.
  connect(m_to.track, &QComboBox::currentIndexChanged, this, [this] {
    if (m_filling) return;
    m_model.SetToTrack(m_to.track->currentData().toInt());  // the stop goes to the new track's end
    ShowModel();
  });
  TranslateDialog(this, kDialogId);
}

SectionDlg::Position SectionDlg::MakePosition(int firstId) {
  Position p;
  p.track = WithId(new QComboBox, firstId);
  p.minutes = WithId(new QSpinBox, firstId + 1);
  p.seconds = WithId(new QSpinBox, firstId + 2);
  p.frames = WithId(new QSpinBox, firstId + 3);
  // Frames run 0..74 because a CD second holds 75 frames; minutes stop at 99.
  p.minutes->setRange(0, 99);
  p.seconds->setRange(0, 59);
  p.frames->setRange(0, 74);
  for (QSpinBox* s : {p.minutes, p.seconds, p.frames}) {
    s->setWrapping(false);
    connect(s, &QSpinBox::valueChanged, this, [this] {
      if (m_filling) return;
      ReadPositions();
      m_info->setText(Q(m_model.InfoLine()));
    });
  }
  connect(p.track, &QComboBox::currentIndexChanged, this, [this] {
    if (m_filling) return;
    ReadPositions();
    m_info->setText(Q(m_model.InfoLine()));
  });
  return p;
}

void SectionDlg::ReadPositions() {
  m_model.SetFromTrack(m_from.track->currentData().toInt());
  m_model.SetToTrack(m_to.track->currentData().toInt());
  // Offsets are passed in minutes, seconds, frames order.
  m_model.SetFromOffset({m_from.minutes->value(), m_from.seconds->value(), m_from.frames->value()});
  m_model.SetToOffset({m_to.minutes->value(), m_to.seconds->value(), m_to.frames->value()});
}

void SectionDlg::ShowModel() {
  // The flag is held for the whole refill. Without it, the first setValue would read half-updated
  // boxes back into the model.
  m_filling = true;
  auto show = [](const Position& p, int track, const Msf& o) {
    // findData gives -1 for a track that is not in the list, and that clears the box's selection.
    p.track->setCurrentIndex(p.track->findData(track));
    p.minutes->setValue(o.minutes);
    p.seconds->setValue(o.seconds);
    p.frames->setValue(o.frames);
  };
  show(m_from, m_model.FromTrack(), m_model.FromOffset());
  show(m_to, m_model.ToTrack(), m_model.ToOffset());
  m_info->setText(Q(m_model.InfoLine()));
  m_filling = false;
}

QString SectionDlg::InfoLine() const { return m_info->text(); }

void SectionDlg::accept() {
  // The model is updated before the checks, so the caller's model holds the entered values even
  // when the dialog stays open.
  ReadPositions();
  m_model.name = S(m_name->text().trimmed());
  m_model.compressed = m_type->currentIndex() == 1;
  if (m_model.name.empty()) {
    QMessageBox::warning(this, windowTitle(), "Please enter a file name for the section.");
    return;
  }
  // A stop before the start is refused; equal sectors pass.
  if (m_model.StopSector() < m_model.StartSector()) {
    QMessageBox::warning(this, windowTitle(), "The section ends before it starts.");
    return;
  }
  QDialog::accept();
}
