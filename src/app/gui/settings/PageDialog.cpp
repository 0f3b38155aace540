/*
 * Runs a page model as a modal dialog of its own: a PageView over the model, plus OK and Cancel.
 * OK has the model validate first, and only a clean result closes the dialog. The model stores its
 * fields only after an accepted exec, so Cancel leaves the settings as they were.
 */
#include "app/gui/settings/PageDialog.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/widgets/Translate.h"

bool RunPageDialog(QWidget* parent, plym::settings::CPageModel& model, const PageView::ActionHandler& onAction) {
  QDialog dialog(parent);
  dialog.setWindowTitle(Q(model.Title()));
  dialog.setProperty(kDialogIdProperty, model.DialogId());
  auto* content = new PageView(model);
  if (onAction) content->SetActionHandler(onAction);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  WithId(buttons->button(QDialogButtonBox::Ok), 1);
  WithId(buttons->button(QDialogButtonBox::Cancel), 2);
  // OK does not close the dialog directly. A validation error keeps it open, shows the message and
  // puts the focus on the field that failed.
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
    if (auto error = model.Validate()) {
      QMessageBox::warning(&dialog, dialog.windowTitle(), Q(error->message));
      content->FocusField(error->field);
      return;
    }
    dialog.accept();
  });
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(content);
  layout->addWidget(buttons);
  if (dialog.exec() != QDialog::Accepted) return false;
  model.Store();
  return true;
}
