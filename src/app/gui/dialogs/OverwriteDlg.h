// "File Overwrite Warning" (dialog 174): Yes, Yes to All, No, No to All.
#pragma once
#include <QDialog>

#include "core/UserInterface.h"

class OverwriteDlg : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDialogId = 174;
  // `text` is the question as the job words it: "The file", the name and the question, one a line.
  OverwriteDlg(const QString& text, QWidget* parent);
  plym::OverwriteAnswer Answer() const { return m_answer; }

 private:
  plym::OverwriteAnswer m_answer = plym::OverwriteAnswer::No;
};
