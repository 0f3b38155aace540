/*
 * Connects Qt widgets and menus to the language layer's translation interfaces. Dialog controls
 * and menu actions are wrapped in adapters that expose, by index, each item's kind, number and
 * text, which the language layer reads and overwrites. TranslateDialog first puts back the texts
 * recorded on its first call, so translating again after a language change starts from the
 * built-in wording rather than the previous translation. ApplyQtTranslations replaces Qt's own
 * catalogue to match the language file's locale.
 */
#include "app/gui/widgets/Translate.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include <memory>
#include <vector>

#include "core/Language.h"

namespace {

// A menu text without what follows its tab (the accelerator belongs to the action's shortcut).
QString MenuLabel(const std::string& text) { return Q(text.substr(0, text.find('\t'))); }

// Indexes are positions in the list of numbered controls and are valid only below ControlCount.
// Controls without a number, or with 0, are left out.
class DialogAdapter : public ITranslatableDialog {
 public:
  // The control list is taken once, here; controls added to the dialog afterwards are not seen
  // through this adapter.
  explicit DialogAdapter(QWidget* dialog) : m_dialog(dialog) {
    for (QWidget* w : dialog->findChildren<QWidget*>())
      if (ControlIdOf(w) > 0) m_controls.push_back(w);
  }
  std::string Caption() const override { return S(m_dialog->windowTitle()); }
  void SetCaption(const std::string& text) override { m_dialog->setWindowTitle(Q(text)); }
  int ControlCount() const override { return int(m_controls.size()); }
  int ControlId(int i) const override { return ControlIdOf(m_controls[size_t(i)]); }
  ControlKind Kind(int i) const override {
    QWidget* w = m_controls[size_t(i)];
    if (qobject_cast<QLabel*>(w)) return ControlKind::Label;
    if (qobject_cast<QCheckBox*>(w)) return ControlKind::CheckBox;
    if (qobject_cast<QRadioButton*>(w)) return ControlKind::RadioButton;
    if (qobject_cast<QPushButton*>(w)) return ControlKind::Button;
    if (qobject_cast<QGroupBox*>(w)) return ControlKind::GroupBox;
    // An editable combo box reports EditField, a fixed one ComboBox.
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->isEditable() ? ControlKind::EditField : ControlKind::ComboBox;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
      return ControlKind::EditField;
    if (qobject_cast<QAbstractSpinBox*>(w)) return ControlKind::SpinButton;
    if (qobject_cast<QAbstractItemView*>(w)) return ControlKind::ListView;
    return ControlKind::Other;
  }
  std::string Text(int i) const override {
    QWidget* w = m_controls[size_t(i)];
    if (auto* l = qobject_cast<QLabel*>(w)) return S(l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return S(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) return S(g->title());
    if (auto* c = qobject_cast<QComboBox*>(w)) {
      QStringList items;
      for (int k = 0; k < c->count(); ++k) items << c->itemText(k);
      // A combo box's items come out as one text joined by newlines, such as "Low\nHigh".
      // TranslateDialog splits the recorded form at the same newlines.
      return S(items.join('\n'));
    }
    return {};
  }
  // Only labels, buttons and group boxes take a text here; other kinds, combo boxes included, stay
  // unchanged.
  void SetText(int i, const std::string& text) override {
    QWidget* w = m_controls[size_t(i)];
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(Q(text));
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(Q(text));
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(Q(text));
  }
  QWidget* Widget(int i) const { return m_controls[size_t(i)]; }
  void SetItems(int i, const std::vector<std::string>& items) override {
    auto* c = qobject_cast<QComboBox*>(m_controls[size_t(i)]);
    if (!c) return;
    const int current = c->currentIndex();
    // Keeps the clear and refill from reporting index changes to the dialog's handlers.
    const QSignalBlocker block(c);
    // Item data (what the program stores) stays with its position.
    std::vector<QVariant> data;
    for (int k = 0; k < c->count(); ++k) data.push_back(c->itemData(k));
    c->clear();
    // Items beyond the old count get no data.
    for (size_t k = 0; k < items.size(); ++k) c->addItem(Q(items[k]), k < data.size() ? data[k] : QVariant());
    // The selection is kept by position. When the new list is too short, for example index 2 with
    // only two items, the first item is selected.
    c->setCurrentIndex(current < c->count() ? current : 0);
  }

 private:
  QWidget* m_dialog;
  std::vector<QWidget*> m_controls;
};

// A list of actions: a menu bar's titles, a menu's items, or a single pop-up as a root.
class MenuAdapter : public ITranslatableMenu {
 public:
  explicit MenuAdapter(QList<QAction*> actions) : m_actions(std::move(actions)) {}
  int ItemCount() const override { return int(m_actions.size()); }
  MenuItemKind ItemKind(int i) const override {
    QAction* a = m_actions[i];
    if (a->isSeparator()) return MenuItemKind::Separator;
    return a->menu() ? MenuItemKind::Submenu : MenuItemKind::Command;
  }
  // An action without a command number reports 0.
  int CommandId(int i) const override { return CommandIdOf(m_actions[i]); }
  std::string Text(int i) const override {
    QAction* a = m_actions[i];
    return S(a->menu() ? a->menu()->title() : a->text());
  }
  void SetText(int i, const std::string& text) override {
    QAction* a = m_actions[i];
    // The text is cut at a tab: "&Save\tCtrl+S" becomes "&Save", and a text without a tab is kept
    // whole.
    if (a->menu()) a->menu()->setTitle(MenuLabel(text));
    else a->setText(MenuLabel(text));
  }
  ITranslatableMenu* Submenu(int i) override {
    QMenu* m = m_actions[i]->menu();
    if (!m) return nullptr;
    // Each child adapter is kept in m_children, so the returned pointer stays valid as long as
    // this adapter does. Asking twice for the same submenu makes two children.
    m_children.push_back(std::make_unique<MenuAdapter>(m->actions()));
    return m_children.back().get();
  }

 private:
  QList<QAction*> m_actions;
  std::vector<std::unique_ptr<MenuAdapter>> m_children;
};

}  // namespace

int ControlIdOf(const QWidget* widget) {
  QVariant v = widget->property(kControlIdProperty);
  // 0 when the property was never set.
  return v.isValid() ? v.toInt() : 0;
}

int CommandIdOf(const QAction* action) {
  QVariant v = action->property(kCommandIdProperty);
  return v.isValid() ? v.toInt() : 0;
}

QString Str(int id) { return Q(GetString(id)); }

void TranslateDialog(QWidget* dialog, int dialogId) {
  dialog->setProperty(kDialogIdProperty, dialogId);
  DialogAdapter adapter(dialog);
  // A dialog translated again (after a language change) starts from its built-in texts.
  const char* kBuiltin = "builtinText";
  // On later calls the recorded caption goes back first; on the first call the current caption is
  // recorded.
  if (QVariant caption = dialog->property(kBuiltin); caption.isValid()) adapter.SetCaption(S(caption.toString()));
  else dialog->setProperty(kBuiltin, dialog->windowTitle());
  for (int i = 0; i < adapter.ControlCount(); ++i) {
    const QVariant builtin = adapter.Widget(i)->property(kBuiltin);
    // The first time a control is seen, its current text is recorded as the built-in one. Later
    // calls put that text back: as items for a combo box, as text for the other kinds.
    if (!builtin.isValid()) {
      adapter.Widget(i)->setProperty(kBuiltin, Q(adapter.Text(i)));
    } else if (adapter.Kind(i) == ControlKind::ComboBox) {
      std::vector<std::string> items;
      for (const QString& item : builtin.toString().split('\n')) items.push_back(S(item));
      adapter.SetItems(i, items);
    } else {
      adapter.SetText(i, S(builtin.toString()));
    }
  }
  // Runs last, over the restored texts.
  Language().TranslateDialog(adapter, dialogId);
}

void TranslateMenuBar(QMenuBar* bar, int menuId) {
  MenuAdapter adapter(bar->actions());
  Language().TranslateMenu(adapter, menuId);
}

void TranslateMenu(QMenu* menu, int menuId) {
  // The pop-up's own action is the single root, so its items are reached as that root's submenu.
  MenuAdapter adapter({menu->menuAction()});
  Language().TranslateMenu(adapter, menuId);
}

void ApplyQtTranslations() {
  // The one translator this function installed. It is removed before a new one is looked for, so
  // an empty locale or a failed load leaves Qt untranslated rather than in the old language.
  static std::unique_ptr<QTranslator> installed;
  if (installed) {
    QCoreApplication::removeTranslator(installed.get());
    installed.reset();
  }
  const std::string locale = Language().GetLocaleName();
  if (locale.empty()) return;
  auto translator = std::make_unique<QTranslator>();
  // Looks in Qt's installed translations directory for a file named "qtbase_" followed by the
  // locale's name.
  if (translator->load(QLocale(Q(locale)), "qtbase", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
  }
}
