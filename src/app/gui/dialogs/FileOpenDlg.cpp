#include "app/gui/dialogs/FileOpenDlg.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/gui/widgets/Translate.h"
#include "core/Config.h"

FileOpenDlg::FileOpenDlg(CFileOpenModel& model, const QString& caption, QWidget* parent,
                         std::function<void()> settings)
    : QDialog(parent), m_model(model) {
  setWindowTitle(caption);
  m_directory = new QLineEdit(Q(model.Directory()));
  auto* browse = new QPushButton("...");
  browse->setFixedWidth(32);
  m_recursive = new QCheckBox("Look in subfolders");
  m_recursive->setChecked(model.Recursive());

  m_list = new QTreeWidget;
  m_list->setColumnCount(CFileOpenModel::kColumns);
  QStringList titles;
  for (int c = 0; c < CFileOpenModel::kColumns; ++c) titles << Q(CFileOpenModel::ColumnTitle(c));
  m_list->setHeaderLabels(titles);
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setAllColumnsShowFocus(true);
  m_list->header()->setSectionsClickable(true);
  m_list->header()->setSortIndicatorShown(true);
  for (int c = 0; c < CFileOpenModel::kColumns; ++c) m_list->setColumnWidth(c, model.m_columnWidths[size_t(c)]);

  m_normalize = new QCheckBox("Normalize");
  m_delete = new QCheckBox("Delete Original");
  m_riffWav = new QCheckBox("RIFF-WAV");
  m_keepLayout = new QCheckBox("Keep Original Directory Layout");
  m_normalize->setChecked(model.m_normalize);
  m_delete->setChecked(model.m_deleteOriginal);
  m_riffWav->setChecked(model.m_riffWav);
  m_keepLayout->setChecked(model.m_keepLayout);
  m_normalize->setVisible(model.m_shown.normalize);
  m_delete->setVisible(model.m_shown.deleteOriginal);
  m_riffWav->setVisible(model.m_shown.riffWav);
  m_keepLayout->setVisible(model.m_shown.keepLayout);

  auto* selectAll = new QPushButton("Select All");
  auto* open = new QPushButton(model.CaptionMode() == CFileOpenModel::kCaptionSave ? "Save as..." : "Open");
  open->setDefault(true);
  auto* cancel = new QPushButton("Cancel");
  auto* settingsButton = new QPushButton("Settings");
  settingsButton->setVisible(model.m_shown.settings && settings);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Folder:"));
  top->addWidget(m_directory, 1);
  top->addWidget(browse);
  top->addWidget(m_recursive);
  auto* options = new QHBoxLayout;
  for (QCheckBox* box : {m_normalize, m_delete, m_riffWav, m_keepLayout}) options->addWidget(box);
  options->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(selectAll);
  buttons->addWidget(settingsButton);
  buttons->addStretch();
  buttons->addWidget(open);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(m_list, 1);
  layout->addLayout(options);
  layout->addLayout(buttons);

  connect(m_directory, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_model.SetDirectory(S(text));
    Fill();
  });
  connect(browse, &QPushButton::clicked, this, &FileOpenDlg::Browse);
  connect(m_recursive, &QCheckBox::toggled, this, [this](bool on) {
    m_model.SetRecursive(on);
    Fill();
  });
  connect(m_list->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    m_model.ClickColumn(column);
    Fill();
  });
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelected(); });
  connect(selectAll, &QPushButton::clicked, m_list, &QTreeWidget::selectAll);
  connect(open, &QPushButton::clicked, this, &FileOpenDlg::OpenSelected);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  if (settings) connect(settingsButton, &QPushButton::clicked, this, [settings] { settings(); });

  TranslateDialog(this, kDialogId);
  Fill();
  resize(660, 440);
}

void FileOpenDlg::Fill() {
  m_list->clear();
  QList<QTreeWidgetItem*> items;
  for (int row = 0; row < m_model.RowCount(); ++row) {
    auto* item = new QTreeWidgetItem;
    for (int c = 0; c < CFileOpenModel::kColumns; ++c) {
      item->setText(c, Q(m_model.CellText(row, c)).trimmed());
      if (CFileOpenModel::RightAligned(c)) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    item->setData(0, Qt::UserRole, row);
    items << item;
  }
  m_list->addTopLevelItems(items);
  m_list->header()->setSortIndicator(m_model.SortColumn(),
                                     m_model.Descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void FileOpenDlg::Browse() {
  const QString dir = QFileDialog::getExistingDirectory(this, windowTitle(), Q(m_model.ListedDirectory()));
  if (!dir.isEmpty()) m_directory->setText(dir);
}

void FileOpenDlg::OpenSelected() {
  std::vector<int> rows;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i)
    if (m_list->topLevelItem(i)->isSelected()) rows.push_back(m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt());
  for (int c = 0; c < CFileOpenModel::kColumns; ++c) m_model.m_columnWidths[size_t(c)] = m_list->columnWidth(c);
  m_model.m_normalize = m_normalize->isChecked();
  m_model.m_deleteOriginal = m_delete->isChecked();
  m_model.m_riffWav = m_riffWav->isChecked();
  m_model.m_keepLayout = m_keepLayout->isChecked();
  m_model.Open(rows);
  accept();
}
