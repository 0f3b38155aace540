/*
 * Keeps one process-wide table chooser behind a mutex. ChooseFromTable copies the chooser under
 * the lock, and uses the user interface's match choice when no chooser is set.
 */
#include "core/TableChoice.h"

#include <mutex>

#include "core/UserInterface.h"

namespace plym {

namespace {

struct ChooserSlot {
  std::mutex mutex;
  TableChooser chooser;
};

ChooserSlot& Slot() {
  static ChooserSlot slot;
  return slot;
}

}  // namespace

void SetTableChooser(TableChooser chooser) {
  std::lock_guard lock(Slot().mutex);
  Slot().chooser = std::move(chooser);
}

int ChooseFromTable(const std::string& title, const std::vector<std::string>& columns,
                    const std::vector<std::string>& rows) {
  // The chooser is copied under the lock and called outside it, so a chooser that runs long, or
  // that installs another chooser, neither holds nor re-takes the mutex.
  TableChooser chooser;
  {
    std::lock_guard lock(Slot().mutex);
    chooser = Slot().chooser;
  }
  return chooser ? chooser(title, columns, rows) : UI().ChooseMatch(title, rows);
}

}  // namespace plym
