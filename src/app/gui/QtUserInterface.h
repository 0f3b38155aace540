// The user-interface interface of the services, answered by Qt dialogs. Workers never touch a
// widget: a call from another thread is queued to the GUI thread, and the worker waits for the
// answer there. Once the program is closing, waiting workers get the cautious answer (No, No,
// cancel) instead, so no worker waits on a window that is going away.
#pragma once
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "core/UserInterface.h"

namespace gui {

// Set when the main window closes: marshalled calls stop waiting for the GUI thread.
void SetClosing(bool closing);
bool IsClosing();

bool OnGuiThread();

// Runs `f` on the GUI thread and returns its result; from the GUI thread it runs at once. When the
// program is closing before `f` ran, returns `fallback` without running it.
template <class R>
R RunOnGuiThread(std::function<R()> f, R fallback) {
  if (OnGuiThread()) return f();
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    R result;
  };
  auto shared = std::make_shared<Shared>();
  shared->result = fallback;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [shared, f = std::move(f)] {
        R r = IsClosing() ? shared->result : f();
        std::lock_guard lock(shared->mutex);
        shared->result = r;
        shared->finished = true;
        shared->done.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(shared->mutex);
  while (!shared->finished && !IsClosing()) shared->done.wait_for(lock, std::chrono::milliseconds(50));
  return shared->result;
}

// Queues `f` to the GUI thread without waiting.
void PostToGuiThread(std::function<void()> f);

class QtUserInterface : public plym::IUserInterface {
 public:
  // Dialogs are parented to the window that `parent` returns at the time of the question.
  explicit QtUserInterface(std::function<QWidget*()> parent);
  void ShowMessage(const std::string& text, plym::MessageKind kind) override;
  bool AskYesNo(const std::string& text) override;
  plym::OverwriteAnswer AskOverwrite(const std::string& text) override;
  int ChooseMatch(const std::string& title, const std::vector<std::string>& choices) override;
  // The table choice of the services (plym::SetTableChooser): the match dialog with columns.
  int ChooseFromTable(const std::string& title, const std::vector<std::string>& columns,
                      const std::vector<std::string>& rows);
  void NotifyProgress(const std::string& text, int percent) override;
  int AskEmailAddress() override;

  // Where NotifyProgress goes (the main window's status bar), run on the GUI thread. Set it before
  // the interface is installed: workers read it without a lock.
  void SetProgressSink(std::function<void(const QString&, int)> sink) { m_progress = std::move(sink); }

 private:
  std::function<QWidget*()> m_parent;
  std::function<void(const QString&, int)> m_progress;
};

}  // namespace gui
