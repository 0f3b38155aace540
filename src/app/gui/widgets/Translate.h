// Control numbers on widgets and the translation of windows and menus through the language layer.
//
// Every control of a dialog carries its number in the dynamic property "controlId", every menu
// action its command number in "commandId"; the language file's entries are keyed by them.
#pragma once
#include <QString>

#include <string>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

inline constexpr const char* kControlIdProperty = "controlId";
inline constexpr const char* kCommandIdProperty = "commandId";
inline constexpr const char* kDialogIdProperty = "dialogId";

// Sets a widget's control number; returns the widget for chaining.
template <class W>
W* WithId(W* widget, int controlId) {
  widget->setProperty(kControlIdProperty, controlId);
  return widget;
}

int ControlIdOf(const QWidget* widget);
int CommandIdOf(const QAction* action);

// UTF-8 conversions between the services' texts and Qt's.
inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline std::string S(const QString& s) { return s.toStdString(); }
// A numbered text of the current language, as a QString.
QString Str(int id);

// Translates a dialog (caption: the dialog entry with control number 0; controls by their numbers)
// and remembers its dialog number.
void TranslateDialog(QWidget* dialog, int dialogId);
// Qt's own translations of its standard dialogs and buttons (file chooser, message boxes, "Cancel")
// for the locale of the current language file (its string 99); none for a file without one.
void ApplyQtTranslations();

// Translates a menu bar (titles from the one entry of `menuId`) and every menu below it.
void TranslateMenuBar(QMenuBar* bar, int menuId);
// Translates a pop-up menu's items (command numbers; submenus counted from menuId * 65536).
void TranslateMenu(QMenu* menu, int menuId);
