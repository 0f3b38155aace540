// Menus do not highlight a disabled item, so its status tip never shows. This filter shows the
// status tip of a disabled item (why it is disabled) as a tooltip when the mouse rests on it.
#pragma once
#include <QObject>

class QMenu;

class DisabledReasonTips : public QObject {
 public:
  using QObject::QObject;
  // Installs one filter, owned by `menu`, on the menu and on its submenus.
  static void Install(QMenu* menu);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
