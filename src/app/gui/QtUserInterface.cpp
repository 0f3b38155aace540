/*
 * Answers the services' questions with Qt dialogs. Each question method wraps its dialog in
 * RunOnGuiThread with a cautious fallback (false, No, -1, declined), so a worker's call is queued
 * to the GUI thread and waited for, while a call on the GUI thread runs at once. The closing flag
 * set here is what RunOnGuiThread checks to stop waiting and skip the dialog. Progress goes the
 * other way: it is posted without waiting to the sink. Dialogs are parented to whatever the
 * constructor's callback returns at the moment of each question.
 */
#include "app/gui/QtUserInterface.h"

#include <QApplication>
#include <QMessageBox>

#include "app/gui/dialogs/EmailDlg.h"
#include "app/gui/dialogs/MatchDlg.h"
#include "app/gui/dialogs/OverwriteDlg.h"
#include "app/gui/widgets/Translate.h"

namespace gui {

namespace {
// Atomic because the GUI thread sets it while waiting workers poll it in RunOnGuiThread's loop.
std::atomic<bool> g_closing{false};
}  // namespace

void SetClosing(bool closing) { g_closing = closing; }
bool IsClosing() { return g_closing; }

// With no application object this answers false rather than touching a null pointer.
bool OnGuiThread() {
  auto* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

void PostToGuiThread(std::function<void()> f) {
  // Queued, so `f` runs later from the application thread's event loop, even when posted from that
  // same thread.
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(f), Qt::QueuedConnection);
}

QtUserInterface::QtUserInterface(std::function<QWidget*()> parent) : m_parent(std::move(parent)) {}

void QtUserInterface::ShowMessage(const std::string& text, plym::MessageKind kind) {
  // The bool result is unused and exists only because RunOnGuiThread needs a result type; when
  // closing, the message is simply not shown.
  RunOnGuiThread<bool>(
      [this, text, kind] {
        QWidget* parent = m_parent ? m_parent() : nullptr;
        const QString title = "Plym Audio CD Ripper";
        switch (kind) {
          case plym::MessageKind::Error: QMessageBox::critical(parent, title, Q(text)); break;
          case plym::MessageKind::Warning: QMessageBox::warning(parent, title, Q(text)); break;
          default: QMessageBox::information(parent, title, Q(text)); break;
        }
        return true;
      },
      false);
}

bool QtUserInterface::AskYesNo(const std::string& text) {
  return RunOnGuiThread<bool>(
      [this, text] {
        QWidget* parent = m_parent ? m_parent() : nullptr;
        return QMessageBox::question(parent, "Plym Audio CD Ripper", Q(text), QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
      },
      false);
}

plym::OverwriteAnswer QtUserInterface::AskOverwrite(const std::string& text) {
  return RunOnGuiThread<plym::OverwriteAnswer>(
      [this, text] {
        OverwriteDlg dlg(Q(text), m_parent ? m_parent() : nullptr);
        dlg.exec();
        return dlg.Answer();
      },
      plym::OverwriteAnswer::No);
}

int QtUserInterface::ChooseMatch(const std::string& title, const std::vector<std::string>& choices) {
  return RunOnGuiThread<int>(
      [this, choices] {
        MatchDlg dlg(choices, m_parent ? m_parent() : nullptr);
        dlg.exec();
        return dlg.Choice();
      },
      -1);
}

int QtUserInterface::ChooseFromTable(const std::string& title, const std::vector<std::string>& columns,
                                     const std::vector<std::string>& rows) {
  return RunOnGuiThread<int>(
      [this, title, columns, rows] {
        MatchDlg dlg(title, columns, rows, m_parent ? m_parent() : nullptr);
        dlg.exec();
        return dlg.Choice();
      },
      -1);
}

int QtUserInterface::AskEmailAddress() {
  // A closing program or a GUI-thread fallback both count as declined, so no address is stored.
  return RunOnGuiThread<int>(
      [this] { return EmailDlg::AskAndStore(m_parent ? m_parent() : nullptr) ? kEmailStored : kEmailDeclined; },
      kEmailDeclined);
}

void QtUserInterface::NotifyProgress(const std::string& text, int percent) {
  // With no sink set, progress is dropped; the sink is copied into each posted call, so it is read
  // here on the caller's thread without a lock.
  if (!m_progress) return;
  PostToGuiThread([sink = m_progress, text, percent] { sink(Q(text), percent); });
}

}  // namespace gui
