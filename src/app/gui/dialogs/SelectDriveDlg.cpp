/*
 * Builds a chooser listing one item per DriveEntry, each carrying the entry's library index as
 * item data; after the dialog closes, ChosenDrive and WantsImage report the choice. OK, activating
 * an item and the image button all end in accept(), so WantsImage is the only thing that separates
 * an image request from a drive choice.
 */
#include "app/gui/dialogs/SelectDriveDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/widgets/Translate.h"

SelectDriveDlg::SelectDriveDlg(const std::vector<DriveEntry>& drives, QWidget* parent) : QDialog(parent) {
  setWindowTitle("Select the Active CD Drive");
  auto* label = new QLabel("&Drives and recently opened disc images:");
  m_list = new QListWidget;
  label->setBuddy(m_list);
  for (const DriveEntry& d : drives) {
    auto* item = new QListWidgetItem(Q(d.label), m_list);
    // The index travels as item data, so ChosenDrive never has to match label text.
    item->setData(Qt::UserRole, d.index);
    item->setToolTip(Q(d.path));
    // If more than one entry is marked active, the last one stays current.
    if (d.active) m_list->setCurrentItem(item);
  }
  if (drives.empty()) {
    auto* item = new QListWidgetItem("No CD drive found: open a disc image instead.", m_list);
    // The placeholder has no UserRole data and cannot be selected or activated, so ChosenDrive
    // gives -1 for it.
    item->setFlags(Qt::NoItemFlags);
  }
  // Room for the longest label plus a 40-pixel margin.
  m_list->setMinimumWidth(m_list->sizeHintForColumn(0) + 40);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  QPushButton* image = buttons->addButton("&Open Disc Image...", QDialogButtonBox::ActionRole);
  // With no drives, only the image button or Cancel can close the dialog.
  buttons->button(QDialogButtonBox::Ok)->setEnabled(!drives.empty());
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(image, &QPushButton::clicked, this, [this] {
    // Set before accept(), so the flag is already true when exec() returns.
    m_wantsImage = true;
    accept();
  });
  connect(m_list, &QListWidget::itemActivated, this, [this] { accept(); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(m_list, 1);
  layout->addWidget(buttons);
  m_list->setFocus();
}

int SelectDriveDlg::ChosenDrive() const {
  const QListWidgetItem* item = m_list->currentItem();
  // -1 when nothing is current or the current item has no index.
  return item && item->data(Qt::UserRole).isValid() ? item->data(Qt::UserRole).toInt() : -1;
}
