/*
 * Builds a settings page from a CPageModel's field list and keeps the two in step. Build creates
 * each field's widgets once, through MakeControl, and places them in a head form or in group boxes
 * in two columns. Sync then copies every field's value, items, labels, enabling and visibility
 * into those widgets. A user edit goes to the model through Changed, TextChanged, Clicked or
 * PickFolder. AfterEdit then syncs the whole page again, because the model's rules may have
 * changed other fields, and emits Edited.
 */
#include "app/gui/settings/PageView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <set>

#include "app/gui/widgets/Translate.h"

using namespace plym::settings;

namespace {

// True only for the kinds that get a separate caption label in the form, and only when the field
// has a label. Checks, radios and buttons carry their own text, and Label fields show it directly.
bool HasCaption(const Field& f) {
  switch (f.kind) {
    case FieldKind::Combo:
    case FieldKind::List:
    case FieldKind::Number:
    case FieldKind::Slider:
    case FieldKind::Text:
    case FieldKind::Password:
    case FieldKind::Folder: return !f.label.empty();
    default: return false;
  }
}

QStringList Items(const std::vector<std::string>& items) {
  QStringList list;
  for (const std::string& s : items) list << Q(s);
  return list;
}

}  // namespace

// Build must run before Sync, because Sync only reaches fields that already have an entry in
// m_widgets.
PageView::PageView(CPageModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
  setProperty(kDialogIdProperty, model.DialogId());
  Build();
  Sync();
}

// Lays out the fields in model order. Fields before the first Group go into the head form above
// the columns. Each Group opens a box in column 1, or in column 0 for any other column value, and
// the fields after it go into that box's form until the next Group. lastRow is reset at each
// group, so the first field of a group always starts a new row even when it has joinRow set.
void PageView::Build() {
  auto* top = new QVBoxLayout(this);
  auto* head = new QFormLayout;  // fields before the first group
  head->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  top->addLayout(head);
  auto* columns = new QHBoxLayout;
  QVBoxLayout* column[2] = {new QVBoxLayout, new QVBoxLayout};
  columns->addLayout(column[0], 1);
  columns->addLayout(column[1], 1);
  top->addLayout(columns);

  QFormLayout* form = head;
  QHBoxLayout* lastRow = nullptr;
  std::set<QHBoxLayout*> buttonRows;
  bool anyRight = false;
  for (const Field& f : m_model.Fields()) {
    Widgets& w = m_widgets[f.id];
    if (f.kind == FieldKind::Group) {
      auto* box = WithId(new QGroupBox(Q(f.label)), f.id);
      form = new QFormLayout(box);
      form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
      const int c = f.column == 1 ? 1 : 0;
      anyRight |= c == 1;
      column[c]->addWidget(box);
      w.control = box;
      lastRow = nullptr;
      continue;
    }
    QWidget* control = MakeControl(f, w);
    w.control = control;
    if (HasCaption(f)) {
      w.caption = WithId(new QLabel(Q(f.label)), kCaptionIdOffset + f.id);
      w.caption->setBuddy(control);
    }
    const bool button = f.kind == FieldKind::Button;
    // A joined field's caption sits inline in the row, not in the form's label column. If the
    // joining field is not a button, the row leaves buttonRows, so a row that mixes buttons with
    // growing controls gets no trailing stretch.
    if (f.joinRow && lastRow) {
      if (w.caption) lastRow->addWidget(w.caption);
      lastRow->addWidget(control, button ? 0 : 1);
      if (w.extra) lastRow->addWidget(w.extra);
      if (!button) buttonRows.erase(lastRow);
      continue;
    }
    // A new row. Controls grow with stretch factor 1, while buttons get 0 and keep their natural
    // width.
    lastRow = new QHBoxLayout;
    lastRow->addWidget(control, button ? 0 : 1);
    if (w.extra) lastRow->addWidget(w.extra);
    if (button) buttonRows.insert(lastRow);
    // List rows are always added through addRow with a single argument, so a list without a
    // caption also spans the full width.
    if (f.kind == FieldKind::List && w.caption) {
      // A list takes the whole width under its caption.
      form->addRow(w.caption);
      form->addRow(lastRow);
    } else if (w.caption) {
      form->addRow(w.caption, lastRow);
    } else {
      form->addRow(lastRow);
    }
  }
  // Rows of buttons only keep the buttons at their natural width, on the left.
  for (QHBoxLayout* row : buttonRows) row->addStretch(1);
  for (QVBoxLayout* c : column) c->addStretch(1);
  // With no group in column 1, the right column loses its stretch factor, so the spare width goes
  // to the left column.
  if (!anyRight) columns->setStretch(1, 0);
  top->addStretch(1);
}

// Creates the widget for one field and connects its signal to the model by the field's id. No
// value is set here; the Sync after Build does that. The slider's value text and the folder's
// picker button go into w.extra, and Build places them after the control.
QWidget* PageView::MakeControl(const Field& f, Widgets& w) {
  const int id = f.id;
  QWidget* control = nullptr;
  switch (f.kind) {
    case FieldKind::Label: {
      auto* label = new QLabel(Q(f.text.empty() ? f.label : f.text));
      label->setWordWrap(true);
      control = label;
      break;
    }
    case FieldKind::Check: {
      auto* box = new QCheckBox(Q(f.label));
      connect(box, &QCheckBox::toggled, this, [this, id](bool on) { Changed(id, on ? 1 : 0); });
      control = box;
      break;
    }
    case FieldKind::Radio: {
      auto* radio = new QRadioButton(Q(f.label));
      // Radios with the same f.radioGroup share one QButtonGroup, created on first use, which
      // makes them exclusive. Only the radio being switched on reports, so choosing one gives a
      // single Changed call with value 1.
      QButtonGroup*& group = m_radioGroups[f.radioGroup];
      if (!group) group = new QButtonGroup(this);
      group->addButton(radio);
      connect(radio, &QRadioButton::toggled, this, [this, id](bool on) {
        if (on) Changed(id, 1);
      });
      control = radio;
      break;
    }
    case FieldKind::Combo: {
      auto* combo = new QComboBox;
      combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
      connect(combo, &QComboBox::currentIndexChanged, this, [this, id](int index) { Changed(id, index); });
      control = combo;
      break;
    }
    case FieldKind::List: {
      auto* list = new QListWidget;
      list->setMinimumHeight(90);
      connect(list, &QListWidget::currentRowChanged, this, [this, id](int row) { Changed(id, row); });
      control = list;
      break;
    }
    case FieldKind::Number: {
      auto* spin = new QSpinBox;
      // The range the page accepts; a field without one takes any number (the page checks it).
      int lo = f.spinMin, hi = f.spinMax;
      // Both limit sentinels mean no limit. The range widens to cover the validation limits, so
      // out-of-range numbers reach the model and its check. Example: spinMin 0, spinMax 100,
      // validMax 200 gives 0..200. With spinMin and spinMax both 0 and no limits, lo equals hi,
      // and the range becomes -999999..999999.
      if (f.validMin != INT_MIN) lo = std::min(lo, f.validMin);
      if (f.validMax != INT_MAX) hi = std::max(hi, f.validMax);
      if (lo == hi) lo = -999999, hi = 999999;
      spin->setRange(lo, hi);
      if (!f.suffix.empty()) spin->setSuffix(" " + Q(f.suffix));
      spin->setMinimumWidth(90);
      connect(spin, &QSpinBox::valueChanged, this, [this, id](int v) { Changed(id, v); });
      control = spin;
      break;
    }
    case FieldKind::Slider: {
      auto* slider = new QSlider(Qt::Horizontal);
      slider->setRange(f.spinMin, f.spinMax);
      // The page step is a twentieth of the range, but at least 1. For 0..100 it is 5; for 0..10,
      // 10/20 is 0, so it becomes 1.
      slider->setPageStep(std::max(1, (f.spinMax - f.spinMin) / 20));
      connect(slider, &QSlider::valueChanged, this, [this, id](int v) { Changed(id, v); });
      auto* text = new QLabel;
      // The value text gets a fixed minimum width, measured on a sample string plus 8 pixels, so
      // the slider does not change size as the text changes.
      text->setMinimumWidth(text->fontMetrics().horizontalAdvance("10.00 (~500 kbps)") + 8);
      w.extra = text;
      control = slider;
      break;
    }
    case FieldKind::Text:
    case FieldKind::Password: {
      auto* edit = new QLineEdit;
      if (f.kind == FieldKind::Password) edit->setEchoMode(QLineEdit::Password);
      edit->setMinimumWidth(160);
      // textEdited fires only for typing, never for setText, so Sync writing the model's text does
      // not loop back into the model.
      connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& t) { TextChanged(id, t); });
      control = edit;
      break;
    }
    case FieldKind::Folder: {
      // Typed (checked on OK) or picked; Enter opens the picker and never closes the sheet.
      auto* edit = new QLineEdit;
      edit->setMinimumWidth(200);
      // This property marks the edit for eventFilter and carries the field id the picker needs.
      edit->setProperty("plymFolderField", id);
      edit->installEventFilter(this);
      // The picker button takes the id one above the field's.
      auto* pick = WithId(new QToolButton, id + 1);
      pick->setText("...");
      pick->setToolTip(Str(3216));
      connect(pick, &QToolButton::clicked, this, [this, id] { PickFolder(id); });
      connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& t) { TextChanged(id, t); });
      w.extra = pick;
      control = edit;
      break;
    }
    case FieldKind::Button: {
      auto* button = new QPushButton(Q(f.label));
      // The button does not become the dialog's default when it has focus, so Enter keeps going to
      // the dialog's own default button.
      button->setAutoDefault(false);
      connect(button, &QPushButton::clicked, this, [this, id] { Clicked(id); });
      control = button;
      break;
    }
    case FieldKind::Group: break;
  }
  WithId(control, id);
  if (!f.tooltip.empty()) control->setToolTip(Q(f.tooltip));
  return control;
}

void PageView::Sync() {
  // m_syncing covers the whole pass, as well as the per-widget signal blockers. Checking one radio
  // unchecks another in its group, and the toggled signal of that other radio is not blocked, so
  // Changed and TextChanged must ignore calls during the pass.
  m_syncing = true;
  for (const Field& f : m_model.Fields()) {
    auto it = m_widgets.find(f.id);
    if (it != m_widgets.end()) SyncField(f, it->second);
  }
  m_syncing = false;
}

void PageView::SyncField(const Field& f, Widgets& w) {
  QWidget* c = w.control;
  const QSignalBlocker block(c);
  switch (f.kind) {
    case FieldKind::Group: static_cast<QGroupBox*>(c)->setTitle(Q(f.label)); break;
    case FieldKind::Label: static_cast<QLabel*>(c)->setText(Q(f.text.empty() ? f.label : f.text)); break;
    case FieldKind::Check:
    case FieldKind::Radio: {
      auto* b = static_cast<QAbstractButton*>(c);
      b->setText(Q(f.label));
      b->setChecked(f.value != 0);
      break;
    }
    case FieldKind::Combo: {
      auto* combo = static_cast<QComboBox*>(c);
      const QStringList items = Items(f.items);
      QStringList shown;
      for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
      // The items are rebuilt only when their texts differ. Every edit runs a full Sync, and an
      // unchanged list is then left as it is; after that, the model's value picks the entry.
      if (shown != items) {
        combo->clear();
        combo->addItems(items);
      }
      combo->setCurrentIndex(f.value);
      break;
    }
    case FieldKind::List: {
      auto* list = static_cast<QListWidget*>(c);
      const QStringList items = Items(f.items);
      QStringList shown;
      for (int i = 0; i < list->count(); ++i) shown << list->item(i)->text();
      if (shown != items) {
        list->clear();
        list->addItems(items);
      }
      list->setCurrentRow(f.value);
      break;
    }
    case FieldKind::Number: static_cast<QSpinBox*>(c)->setValue(f.value); break;
    case FieldKind::Slider:
      static_cast<QSlider*>(c)->setValue(f.value);
      static_cast<QLabel*>(w.extra)->setText(Q(f.text));
      break;
    case FieldKind::Text:
    case FieldKind::Password:
    case FieldKind::Folder: {
      auto* edit = static_cast<QLineEdit*>(c);
      // setText is called only on a real change. Each keystroke triggers a full Sync, and setText
      // would move the cursor to the end of the text the user is typing.
      if (edit->text() != Q(f.text)) edit->setText(Q(f.text));
      break;
    }
    case FieldKind::Button: static_cast<QPushButton*>(c)->setText(Q(f.label)); break;
  }
  if (w.caption) w.caption->setText(Q(f.label));
  // Enabling and visibility also apply to the caption and the extra widget, so a hidden or
  // disabled field leaves no live label or picker button behind.
  for (QWidget* part : {c, static_cast<QWidget*>(w.caption), w.extra}) {
    if (!part) continue;
    part->setEnabled(f.enabled);
    part->setVisible(f.visible);
  }
}

QWidget* PageView::Control(int id) const {
  auto it = m_widgets.find(id);
  return it == m_widgets.end() ? nullptr : it->second.control;
}

void PageView::FocusField(int id) {
  if (QWidget* c = Control(id)) {
    c->setFocus(Qt::OtherFocusReason);
    // A spin box gets its text selected, so typing replaces the rejected number.
    if (auto* spin = qobject_cast<QSpinBox*>(c)) spin->selectAll();
  }
}

// Ignores signals raised during Sync. Otherwise it passes the value to the model and syncs the
// page again.
void PageView::Changed(int id, int value) {
  if (m_syncing) return;
  m_model.SetValue(id, value);
  AfterEdit(id);
}

void PageView::TextChanged(int id, const QString& text) {
  if (m_syncing) return;
  m_model.SetText(id, S(text));
  AfterEdit(id);
}

void PageView::AfterEdit(int id) {
  Sync();
  emit Edited(id);
}

// The model decides what a click asks for. The page is synced before the handler runs, so the
// handler sees the model's current state. The handler is called only for a real action and only
// when one is set, but Edited is emitted every time.
void PageView::Clicked(int id) {
  const PageAction action = m_model.Click(id);
  Sync();
  if (action.kind != PageAction::Kind::None && m_onAction) m_onAction(*this, action);
  emit Edited(id);
}

// Only edits carrying the folder property count. Return or Enter on them opens the picker and
// swallows the key. Every other event goes on as usual.
bool PageView::eventFilter(QObject* watched, QEvent* event) {
  const QVariant folder = watched->property("plymFolderField");
  if (folder.isValid() && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      PickFolder(folder.toInt());
      return true;  // the sheet's OK is not pressed by it
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Does nothing for an unknown or disabled field. The picker starts at the field's current text,
// and an empty result, as from Cancel, leaves the text unchanged.
void PageView::PickFolder(int id) {
  const Field* f = m_model.Find(id);
  if (!f || !f->enabled) return;
  const QString folder = QFileDialog::getExistingDirectory(this, Str(3175), Q(f->text));
  if (folder.isEmpty()) return;
  m_model.SetText(id, S(folder));
  AfterEdit(id);
}
