// A choice among rows of several cells under column titles (the MusicBrainz releases of a disc).
// Front ends that show columns install their chooser; without one the user interface's match
// choice is asked with the rows as they are.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace plym {

// Rows are cells separated by tabs. Returns the chosen index, or -1 for cancel.
using TableChooser = std::function<int(const std::string& title, const std::vector<std::string>& columns,
                                       const std::vector<std::string>& rows)>;
void SetTableChooser(TableChooser chooser);  // empty restores the default
int ChooseFromTable(const std::string& title, const std::vector<std::string>& columns,
                    const std::vector<std::string>& rows);

}  // namespace plym
