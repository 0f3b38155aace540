// What the language object needs to see of a dialog or a menu to translate it. The Qt front end
// implements these over its widgets (each control carries its control number); tests use an
// in-memory tree.
#pragma once
#include <string>
#include <vector>

enum class ControlKind { Label, Button, CheckBox, RadioButton, GroupBox, ComboBox, EditField, ListView, SpinButton, Other };

class ITranslatableDialog {
 public:
  virtual ~ITranslatableDialog() = default;
  virtual std::string Caption() const = 0;
  virtual void SetCaption(const std::string& text) = 0;
  virtual int ControlCount() const = 0;
  virtual int ControlId(int index) const = 0;
  virtual ControlKind Kind(int index) const = 0;
  // A control's label; for a combo box its items joined by line feeds.
  virtual std::string Text(int index) const = 0;
  virtual void SetText(int index, const std::string& text) = 0;
  // Replaces a combo box's items.
  virtual void SetItems(int index, const std::vector<std::string>& items) = 0;
};

enum class MenuItemKind { Command, Submenu, Separator };

class ITranslatableMenu {
 public:
  virtual ~ITranslatableMenu() = default;
  virtual int ItemCount() const = 0;
  virtual MenuItemKind ItemKind(int index) const = 0;
  virtual int CommandId(int index) const = 0;  // command items only
  virtual std::string Text(int index) const = 0;
  virtual void SetText(int index, const std::string& text) = 0;
  virtual ITranslatableMenu* Submenu(int index) = 0;  // submenu items only
};
