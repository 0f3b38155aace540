// The built-in English string table: every numbered text the program shows.
#include <algorithm>
#include <iterator>

#include "core/Language.h"

namespace {

struct Entry {
  int id;
  const char* text;
};

// Sorted by number.
const Entry kStrings[] = {
    {3203, "Default"},
    {3232, "Check for Additional/updates Language files"},
};

}  // namespace

const char* BuiltinString(int id) {
  auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                             [](const Entry& e, int v) { return e.id < v; });
  return it != std::end(kStrings) && it->id == id ? it->text : nullptr;
}
