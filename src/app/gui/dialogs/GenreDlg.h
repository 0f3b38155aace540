// "Add / Edit Genres": the user's own genres (name, CDDB category, ID3 number). OK rebuilds the genre
// table from the built-in genres and these rows and saves the user genre file.
#pragma once
#include <QDialog>

#include <vector>

#include "disc/GenreTable.h"

class QComboBox;
class QLineEdit;
class QSpinBox;
class QTreeWidget;

class GenreDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 163;
  explicit GenreDlg(QWidget* parent);
  void accept() override;
  // Adds the row "Insert New" adds and selects it.
  void InsertNew();
  const std::vector<GenreEditRow>& Rows() const { return m_rows; }

 private:
  void ShowRow(int row);
  void Select(int row);
  void FieldChanged();

  std::vector<GenreEditRow> m_rows;
  QTreeWidget* m_list;
  QLineEdit* m_name;
  QComboBox* m_category;
  QSpinBox* m_number;
  bool m_filling = false;
};
