// A page model shown as a modal dialog of its own, with OK and Cancel: OK checks the fields and
// stores them in the settings (not saved to the file; the caller decides).
#pragma once
#include "app/gui/settings/PageView.h"

class QWidget;

// True when the user pressed OK and the model has stored its fields.
bool RunPageDialog(QWidget* parent, plym::settings::CPageModel& model,
                   const PageView::ActionHandler& onAction = {});
