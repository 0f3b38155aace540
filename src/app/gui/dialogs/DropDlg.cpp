/*
 * Asks what to do with dropped files, starting from the caller's option values. Each of the four
 * buttons goes through Choose, which records the choice and closes the dialog; the three working
 * choices first have the output folder checked, and a folder with a problem keeps the dialog open
 * with a warning. The caller reads Choice and the option getters after exec. Closing without a
 * button leaves the choice at Cancel.
 */
#include "app/gui/dialogs/DropDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/widgets/FolderField.h"
#include "app/gui/widgets/Translate.h"

DropDlg::DropDlg(int fileCount, bool riffWav, bool deleteOriginal, const QString& outputFolder, QWidget* parent)
    : QDialog(parent) {
  setWindowTitle("Select options for dropped files");
  auto* text = new QLabel(QString("%1 file(s) dropped.").arg(fileCount));
  m_riffWav = new QCheckBox("Output &RIFF WAV file");
  m_delete = new QCheckBox("&Delete WAV file after encoding");
  m_output = new FolderField(outputFolder);
  auto* outputLabel = new QLabel("Save &to:");
  outputLabel->setBuddy(m_output->edit());
  m_riffWav->setChecked(riffWav);
  m_delete->setChecked(deleteOriginal);
  auto* normalize = new QPushButton("&Normalize");
  auto* encode = new QPushButton("&Encode");
  auto* both = new QPushButton("Normalize + En&code");
  auto* cancel = new QPushButton("Cancel");
  encode->setDefault(true);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addWidget(m_riffWav);
  layout->addWidget(m_delete);
  auto* output = new QHBoxLayout;
  output->addWidget(outputLabel);
  output->addWidget(m_output, 1);
  layout->addLayout(output);
  layout->addSpacing(8);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {normalize, encode, both}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(normalize, &QPushButton::clicked, this, [this] { Choose(DropChoice::Normalize); });
  connect(encode, &QPushButton::clicked, this, [this] { Choose(DropChoice::Encode); });
  connect(both, &QPushButton::clicked, this, [this] { Choose(DropChoice::NormalizeAndEncode); });
  connect(cancel, &QPushButton::clicked, this, [this] { Choose(DropChoice::Cancel); });
  TranslateDialog(this, kDialogId);
}

bool DropDlg::RiffWav() const { return m_riffWav->isChecked(); }
bool DropDlg::DeleteOriginal() const { return m_delete->isChecked(); }
QString DropDlg::OutputFolder() const { return m_output->folder(); }

void DropDlg::Choose(DropChoice choice) {
  // Cancel skips the folder check, so a bad folder never blocks leaving.
  if (choice == DropChoice::Cancel) {
    m_choice = choice;
    reject();
    return;
  }
  // The folder must be usable before anything starts.
  if (const QString problem = CheckOutputFolder(m_output->folder()); !problem.isEmpty()) {
    QMessageBox::warning(this, windowTitle(), problem);
    m_output->edit()->setFocus();
    // The dialog stays open with the focus on the folder, and m_choice is left untouched.
    return;
  }
  // The choice is set before accept, so it is in place when exec returns.
  m_choice = choice;
  accept();
}
