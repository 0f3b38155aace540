// A settings page drawn from its page model: one widget per field, laid out in the model's groups
// (two columns), every edit handed to the model and the model's values, lists and enabling shown
// again after it. The view holds no values of its own.
#pragma once
#include <QWidget>

#include <functional>
#include <map>

#include "models/settings/PageModel.h"

class QButtonGroup;
class QFormLayout;
class QHBoxLayout;
class QLabel;

class PageView : public QWidget {
  Q_OBJECT
 public:
  // What a button of the page asks for (a message, a dialog, the auto-detection, ...).
  using ActionHandler = std::function<void(PageView& view, const plym::settings::PageAction& action)>;

  explicit PageView(plym::settings::CPageModel& model, QWidget* parent = nullptr);
  plym::settings::CPageModel& Model() { return m_model; }
  void SetActionHandler(ActionHandler handler) { m_onAction = std::move(handler); }

  // Shows the model's state again (after a change the view did not make).
  void Sync();
  // The widget holding field `id` (null when there is none).
  QWidget* Control(int id) const;
  // Brings field `id` into view and gives it the focus.
  void FocusField(int id);

 signals:
  // A field was edited by the user and the model has run its rules.
  void Edited(int id);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Widgets {
    QWidget* control = nullptr;  // the field's own widget
    QLabel* caption = nullptr;   // text beside it
    QWidget* extra = nullptr;    // slider caption, folder button
  };

  void Build();
  QWidget* MakeControl(const plym::settings::Field& f, Widgets& w);
  void SyncField(const plym::settings::Field& f, Widgets& w);
  void Changed(int id, int value);
  void TextChanged(int id, const QString& text);
  void Clicked(int id);
  void PickFolder(int id);
  void AfterEdit(int id);

  plym::settings::CPageModel& m_model;
  ActionHandler m_onAction;
  std::map<int, Widgets> m_widgets;
  std::map<int, QButtonGroup*> m_radioGroups;
  bool m_syncing = false;
};
