// A folder field: a text box the user types a folder into, with a "..." button beside it that
// opens the folder picker. Enter in the box takes what was typed (it never closes the dialog), and
// Tab moves on as usual. Whether the folder can be used is checked by the dialog on OK
// (CheckFolder).
#pragma once
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

class FolderField : public QWidget {
  Q_OBJECT
 public:
  explicit FolderField(const QString& folder = {}, QWidget* parent = nullptr);

  QString folder() const;
  void setFolder(const QString& folder);
  QLineEdit* edit() const { return m_edit; }
  QToolButton* button() const { return m_button; }

 signals:
  // The text changed (typed or picked).
  void folderChanged(const QString& folder);
  // Enter was pressed in the box.
  void folderEntered(const QString& folder);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Pick();
  QLineEdit* m_edit;
  QToolButton* m_button;
};

// Makes sure a folder typed or picked can hold output: an absolute path that exists or can be
// created. Returns an empty text when it can, else why not (for the dialog to show).
QString CheckOutputFolder(const QString& folder);
