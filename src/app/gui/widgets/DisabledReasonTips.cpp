/*
 * Shows a disabled menu item's status tip as its tooltip, through one event filter that a menu
 * shares with its submenus.
 */
#include "app/gui/widgets/DisabledReasonTips.h"

#include <QAction>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

void DisabledReasonTips::Install(QMenu* menu) {
  auto* filter = new DisabledReasonTips(menu);
  menu->installEventFilter(filter);
  // Only submenus that are already children of the menu at this call get the filter.
  for (QMenu* sub : menu->findChildren<QMenu*>()) sub->installEventFilter(filter);
}

bool DisabledReasonTips::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::ToolTip) return false;
  auto* menu = qobject_cast<QMenu*>(watched);
  auto* help = static_cast<QHelpEvent*>(event);
  const QAction* action = menu ? menu->actionAt(help->pos()) : nullptr;
  if (!action || action->isEnabled() || action->statusTip().isEmpty()) return false;
  QToolTip::showText(help->globalPos(), action->statusTip(), menu);
  // Consuming the event keeps Qt from acting on it itself; every other case returns false and gets
  // normal handling.
  return true;
}
