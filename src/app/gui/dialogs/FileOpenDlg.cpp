/*
 * Presents a CFileOpenModel held by reference, so the model must outlive the dialog. The
 * constructor seeds each widget from the model and shows only the options the model marks as
 * shown. Changing the folder, the subfolder box or a column header first updates the model, then
 * calls Fill, which rebuilds the whole list from the model's rows in the model's order.
 * OpenSelected checks the output folder, writes the selection, column widths and option boxes back
 * into the model, calls Open and accepts; Cancel writes nothing back.
 */
#include "app/gui/dialogs/FileOpenDlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/gui/widgets/FolderField.h"
#include "app/gui/widgets/Translate.h"
#include "core/Config.h"

FileOpenDlg::FileOpenDlg(CFileOpenModel& model, const QString& caption, QWidget* parent,
                         std::function<void()> settings)
    : QDialog(parent), m_model(model) {
  setWindowTitle(caption);
  m_folder = new FolderField(Q(model.Directory()));
  // Typing in this edit drives the listing, through the connection below.
  m_directory = m_folder->edit();
  m_recursive = new QCheckBox("Look in &subfolders");
  m_recursive->setChecked(model.Recursive());

  m_list = new QTreeWidget;
  m_list->setColumnCount(CFileOpenModel::kColumns);
  QStringList titles;
  for (int c = 0; c < CFileOpenModel::kColumns; ++c) titles << Q(CFileOpenModel::ColumnTitle(c));
  m_list->setHeaderLabels(titles);
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setAllColumnsShowFocus(true);
  // Sorting is left to the model: the list never sorts itself, and header clicks only tell the
  // model.
  m_list->header()->setSectionsClickable(true);
  m_list->header()->setSortIndicatorShown(true);
  // The widths come from the model and go back to it only in OpenSelected.
  for (int c = 0; c < CFileOpenModel::kColumns; ++c) m_list->setColumnWidth(c, model.m_columnWidths[size_t(c)]);

  m_normalize = new QCheckBox("&Normalize");
  m_delete = new QCheckBox("&Delete Original");
  m_riffWav = new QCheckBox("&RIFF-WAV");
  m_keepLayout = new QCheckBox("&Keep Original Directory Layout");
  m_output = new FolderField(Q(model.m_outputDir));
  auto* outputLabel = new QLabel("Save &to:");
  outputLabel->setBuddy(m_output->edit());
  outputLabel->setVisible(model.m_shown.outputDir);
  // When the field is hidden, OpenSelected neither checks nor stores the output folder.
  m_output->setVisible(model.m_shown.outputDir);
  m_normalize->setChecked(model.m_normalize);
  m_delete->setChecked(model.m_deleteOriginal);
  m_riffWav->setChecked(model.m_riffWav);
  m_keepLayout->setChecked(model.m_keepLayout);
  m_normalize->setVisible(model.m_shown.normalize);
  m_delete->setVisible(model.m_shown.deleteOriginal);
  m_riffWav->setVisible(model.m_shown.riffWav);
  m_keepLayout->setVisible(model.m_shown.keepLayout);

  auto* selectAll = new QPushButton("Select &All");
  auto* open = new QPushButton(model.CaptionMode() == CFileOpenModel::kCaptionSave ? "Save as..." : "&Open");
  open->setDefault(true);
  auto* cancel = new QPushButton("Cancel");
  auto* settingsButton = new QPushButton("S&ettings");
  // The button needs both the model's permission and a callback.
  settingsButton->setVisible(model.m_shown.settings && settings);

  auto* top = new QHBoxLayout;
  auto* folderLabel = new QLabel("&Folder:");
  folderLabel->setBuddy(m_directory);
  top->addWidget(folderLabel);
  top->addWidget(m_folder, 1);
  top->addWidget(m_recursive);
  auto* options = new QHBoxLayout;
  for (QCheckBox* box : {m_normalize, m_delete, m_riffWav, m_keepLayout}) options->addWidget(box);
  options->addStretch();
  auto* output = new QHBoxLayout;
  output->addWidget(outputLabel);
  output->addWidget(m_output, 1);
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
  layout->addLayout(output);
  layout->addLayout(buttons);
  // Tab goes down the dialog: folder, its button, subfolders, the list, the options, the output
  // folder, then the buttons.
  QWidget* order[] = {m_directory,  m_folder->button(), m_recursive,        m_list,   m_normalize, m_delete,
                      m_riffWav,    m_keepLayout,       m_output->edit(),   m_output->button(), selectAll,
                      settingsButton, open,             cancel};
  // Each widget is linked to the next: 14 widgets, 13 links.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // Every keystroke sets the model's folder and refills the list.
  connect(m_directory, &QLineEdit::textChanged, this, [this](const QString& text) {
    m_model.SetDirectory(S(text));
    Fill();
  });
  connect(m_recursive, &QCheckBox::toggled, this, [this](bool on) {
    m_model.SetRecursive(on);
    Fill();
  });
  // The model decides the new sort column and direction; Fill then shows them on the header.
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
  // The folder field got its text before the connection existed, so the first list comes from this
  // call.
  Fill();
  resize(660, 440);
}

void FileOpenDlg::Fill() {
  // The old items are deleted, so any selection is lost on each refill.
  m_list->clear();
  QList<QTreeWidgetItem*> items;
  for (int row = 0; row < m_model.RowCount(); ++row) {
    auto* item = new QTreeWidgetItem;
    for (int c = 0; c < CFileOpenModel::kColumns; ++c) {
      item->setText(c, Q(m_model.CellText(row, c)).trimmed());
      if (CFileOpenModel::RightAligned(c)) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    }
    // The model row travels with the item, so OpenSelected can map the selection back to model
    // rows.
    item->setData(0, Qt::UserRole, row);
    items << item;
  }
  m_list->addTopLevelItems(items);
  m_list->header()->setSortIndicator(m_model.SortColumn(),
                                     m_model.Descending() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void FileOpenDlg::OpenSelected() {
  // isVisibleTo asks whether the field is shown when the dialog is, so the check does not depend
  // on the dialog being on screen.
  if (m_output->isVisibleTo(this)) {
    // The output folder must be usable before anything starts.
    if (const QString problem = CheckOutputFolder(m_output->folder()); !problem.isEmpty()) {
      QMessageBox::warning(this, windowTitle(), problem);
      m_output->edit()->setFocus();
      return;
    }
    // The folder is stored only after the check has passed.
    m_model.m_outputDir = S(m_output->folder());
  }
  std::vector<int> rows;
  // Rows are gathered in list order, which is the model's sort order.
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
