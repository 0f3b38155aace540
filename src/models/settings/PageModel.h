// A settings page as data: its controls, their values and their enabling, with the page's rules in
// the subclasses. The Qt front end draws a page from its fields and hands every edit back here, so
// every rule runs (and is tested) without a GUI; plym-cli reads and edits the same fields.
//
// A page works on a copy of its values. Store() writes them back; Defaults() only fills the fields.
#pragma once
#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace plym::settings {

enum class FieldKind {
  Group,     // starts a titled group of the fields that follow
  Label,     // static text (`text`)
  Check,     // check box: value 0/1
  Radio,     // radio button of `radioGroup`: value 0/1, one set per group
  Combo,     // drop-down list: value = index into `items` (-1: none)
  List,      // list box: value = index into `items` (-1: none)
  Number,    // integer with up/down arrows (spinMin..spinMax): value
  Slider,    // integer slider (spinMin..spinMax): value; `text` is the caption shown beside it
  Text,      // one-line text: `text`
  Password,  // one-line text shown masked: `text`
  Folder,    // folder path, typed or picked with a "..." button beside it: `text`
  Button,    // push button; Click() runs it
};

// The caption of control N (the text beside a field) is control kCaptionIdOffset + N, so a
// language file can translate it apart from the field's own items.
inline constexpr int kCaptionIdOffset = 30000;

struct Field {
  int id = 0;                       // control number
  FieldKind kind = FieldKind::Label;
  std::string label;                // text of a check box, radio, button or group; caption of others
  std::vector<std::string> items;   // Combo and List entries
  int value = 0;
  std::string text;
  int spinMin = 0, spinMax = 0;     // range of the arrows or the slider
  int validMin = INT_MIN, validMax = INT_MAX;  // range checked before the page stores
  bool enabled = true;
  bool visible = true;
  int radioGroup = 0;
  int column = 0;                   // Group only: 0 left, 1 right
  bool joinRow = false;             // shown on the same line as the field before it
  std::string suffix;               // unit shown after a number ("%", "sec")
  std::string tooltip;
  std::string key;                  // name of the value for plym-cli; empty: not offered there
};

// What a button asks the front end to do.
struct PageAction {
  enum class Kind {
    None,
    Message,       // show `text` with the title `title`
    SubDialog,     // show `dialog` as a modal dialog; on OK call its Store(), then Refresh() here
    AutoDetect,    // ask string 3181; on Yes run the drive auto-detection, then AutoDetectDone()
    SiteQuery,     // run the remote site query, then SiteQueryDone()
    DetectOffset,  // run "Detect read offset"; an offset chosen goes to OffsetDetected()
  };
  Kind kind = Kind::None;
  std::string title, text;
  class CPageModel* dialog = nullptr;

  static PageAction Of(Kind kind) {
    PageAction a;
    a.kind = kind;
    return a;
  }
  static PageAction Message(std::string title, std::string text) {
    PageAction a = Of(Kind::Message);
    a.title = std::move(title);
    a.text = std::move(text);
    return a;
  }
  static PageAction SubDialog(class CPageModel* dialog) {
    PageAction a = Of(Kind::SubDialog);
    a.dialog = dialog;
    return a;
  }
};

// A failed range or format check: the page stays open on `field` with the message.
struct PageError {
  int field = 0;
  std::string message;
};

class CPageModel {
 public:
  CPageModel(int dialogId, std::string title) : m_dialogId(dialogId), m_title(std::move(title)) {}
  virtual ~CPageModel() = default;
  CPageModel(const CPageModel&) = delete;
  CPageModel& operator=(const CPageModel&) = delete;

  int DialogId() const { return m_dialogId; }
  const std::string& Title() const { return m_title; }
  void SetTitle(const std::string& title) { m_title = title; }
  const std::vector<Field>& Fields() const { return m_fields; }
  const Field* Find(int id) const;
  const Field* FindKey(const std::string& key) const;
  // Shortcuts for tests and views: the value or text of a field (0 / "" when there is none).
  int Value(int id) const;
  const std::string& Text(int id) const;

  // The page's dialog is shown for the first time: translate it, read what only a shown page reads.
  void Create();
  bool IsCreated() const { return m_created; }

  // The user's edits. Each runs the page's rules for that control; disabled or unknown controls
  // are ignored (false).
  bool SetValue(int id, int value);
  bool SetText(int id, const std::string& text);
  PageAction Click(int id);

  // Checks the fields before a store; the first problem, or nothing.
  virtual std::optional<PageError> Validate();
  // Writes the values back (a page that needs Validate() first calls it itself).
  virtual void Store() = 0;
  // Puts the page's default values into the fields.
  virtual void Defaults() {}
  // Reads the values again after something outside the page changed them.
  virtual void Refresh() {}
  // Set while a page must not be left (a worker of its own runs).
  virtual bool Busy() const { return false; }

 protected:
  Field& Add(Field field);
  Field& F(int id);
  // Rules: a field changed by the user, a button pressed, the page shown for the first time.
  virtual void OnChanged(int id) {}
  virtual PageAction OnClicked(int id) { return {}; }
  virtual void OnCreate() {}

  void Enable(int id, bool enabled) { F(id).enabled = enabled; }
  void SetItems(int id, std::vector<std::string> items);

 private:
  friend class PageTranslation;
  int m_dialogId;
  std::string m_title;
  std::vector<Field> m_fields;
  bool m_created = false;
};

// Builders for the common fields.
Field CheckField(int id, std::string label, std::string key = {});
Field ComboField(int id, std::string label, std::vector<std::string> items, std::string key = {});
Field NumberField(int id, std::string label, int spinMin, int spinMax, std::string key = {});
Field TextField(int id, std::string label, std::string key = {});
Field FolderField(int id, std::string label, std::string key = {});
Field ButtonField(int id, std::string label);
Field GroupField(int id, std::string title, int column = 0);
Field LabelField(int id, std::string text = {});
Field RadioField(int id, std::string label, int group, std::string key = {});

// The standard range message of a number field.
std::string RangeMessage(int min, int max);

// Translates the page's texts with the language object (dialog entries of DialogId()).
void TranslatePage(CPageModel& page);

}  // namespace plym::settings
