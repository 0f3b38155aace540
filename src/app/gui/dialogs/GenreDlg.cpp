/*
 * Edits the user's own genres on a copy of Genres().UserRows(); nothing is written until OK. The
 * list has one item per row, at the same index. Choosing an item loads its fields through Select,
 * and a field edit writes all three fields back into the current row and redraws its item.
 * InsertNew appends a fresh row, and accept hands every row to ApplyEditedRows.
 */
#include "app/gui/dialogs/GenreDlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/gui/widgets/Translate.h"
#include "metadata/cddb.h"

GenreDlg::GenreDlg(QWidget* parent) : QDialog(parent), m_rows(Genres().UserRows()) {
  setWindowTitle("Add / Edit Genres");
  m_list = WithId(new QTreeWidget, 1320);
  m_list->setRootIsDecorated(false);
  m_list->setHeaderLabels({Str(3123), Str(3124), Str(3125)});
  m_list->setColumnWidth(0, 130);
  m_list->setColumnWidth(1, 100);
  m_list->setColumnWidth(2, 70);
  m_name = WithId(new QLineEdit, 1321);
  m_category = new QComboBox;  // category names are data, never translated
  for (const char* c : kCddbCategories) m_category->addItem(c);
  m_number = WithId(new QSpinBox, 1323);
  // The field takes what is typed; out-of-range numbers are clamped when the table is rebuilt.
  m_number->setRange(-9999, 9999);
  auto* insert = WithId(new QPushButton("Insert New"), 1324);

  auto* fields = new QFormLayout;
  fields->addRow(WithId(new QLabel("Genre:"), 1325), m_name);
  fields->addRow(WithId(new QLabel("CDDB category:"), 1326), m_category);
  fields->addRow(WithId(new QLabel("ID3 v1 number:"), 1327), m_number);
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  WithId(box->button(QDialogButtonBox::Ok), 1);
  WithId(box->button(QDialogButtonBox::Cancel), 2);
  box->addButton(insert, QDialogButtonBox::ActionRole);
  connect(box, &QDialogButtonBox::accepted, this, &GenreDlg::accept);
  connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(insert, &QPushButton::clicked, this, &GenreDlg::InsertNew);
  // The list holds only the user's own genres, so an empty list needs a word of explanation.
  auto* hint = new QLabel("The built-in genres (ID3 numbers 0 to 147) are always available. "
                          "Add your own genres here; they are saved in your genre file.");
  hint->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(hint);
  layout->addWidget(m_list, 1);
  layout->addLayout(fields);
  layout->addWidget(box);

  // Item i always shows m_rows[i]; ShowRow and FieldChanged rely on that.
  for (size_t i = 0; i < m_rows.size(); ++i) {
    m_list->addTopLevelItem(new QTreeWidgetItem);
    ShowRow(int(i));
  }
  // A null item gives index -1, which Select treats as no row, and it disables the fields.
  connect(m_list, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { Select(m_list->indexOfTopLevelItem(item)); });
  // textEdited ignores setText, but the combo box and spin box also signal on changes made in
  // code, hence m_filling.
  connect(m_name, &QLineEdit::textEdited, this, &GenreDlg::FieldChanged);
  connect(m_category, &QComboBox::currentIndexChanged, this, &GenreDlg::FieldChanged);
  connect(m_number, &QSpinBox::valueChanged, this, &GenreDlg::FieldChanged);
  // With no rows, no current-item signal comes, so Select(-1) disables the fields directly.
  if (!m_rows.empty()) m_list->setCurrentItem(m_list->topLevelItem(0));
  else Select(-1);
  resize(420, 420);
  TranslateDialog(this, kDialogId);
}

// row must be a valid index that already has its item.
void GenreDlg::ShowRow(int row) {
  QTreeWidgetItem* item = m_list->topLevelItem(row);
  const GenreEditRow& r = m_rows[size_t(row)];
  item->setText(0, Q(r.name));
  item->setText(1, Q(r.category));
  item->setText(2, QString::number(r.number));
}

void GenreDlg::Select(int row) {
  // While this is set, FieldChanged ignores the signals that filling raises, so a half-loaded row
  // (the new name with the old category) is never written back.
  m_filling = true;
  const bool valid = row >= 0 && row < int(m_rows.size());
  for (QWidget* w : std::initializer_list<QWidget*>{m_name, m_category, m_number}) w->setEnabled(valid);
  if (valid) {
    const GenreEditRow& r = m_rows[size_t(row)];
    m_name->setText(Q(r.name));
    int c = m_category->findText(Q(r.category));
    // A category the combo box lacks is appended and stays for the dialog's life, so the row keeps
    // its own value.
    if (c < 0) {
      m_category->addItem(Q(r.category));
      c = m_category->count() - 1;
    }
    m_category->setCurrentIndex(c);
    m_number->setValue(r.number);
  }
  m_filling = false;
}

void GenreDlg::FieldChanged() {
  const int row = m_list->indexOfTopLevelItem(m_list->currentItem());
  // No current item gives -1, so nothing is written.
  if (m_filling || row < 0) return;
  GenreEditRow& r = m_rows[size_t(row)];
  r.name = S(m_name->text());
  r.category = S(m_category->currentText());
  r.number = m_number->value();
  ShowRow(row);
}

void GenreDlg::InsertNew() {
  // The new row is appended at the end, keeping item and row indexes equal.
  m_rows.push_back(Genres().NewRow());
  m_list->addTopLevelItem(new QTreeWidgetItem);
  ShowRow(int(m_rows.size()) - 1);
  // Making the item current runs Select, which loads the new row into the fields before the name
  // is selected for typing over.
  m_list->setCurrentItem(m_list->topLevelItem(int(m_rows.size()) - 1));
  m_name->setFocus();
  m_name->selectAll();
}

void GenreDlg::accept() {
  // The warning appears if the save fails, and the dialog closes in either case.
  if (!Genres().ApplyEditedRows(m_rows, UserGenreFilePath()))
    QMessageBox::warning(this, windowTitle(), Q("Could not save " + UserGenreFilePath()));
  QDialog::accept();
}
