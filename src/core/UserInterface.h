// The one interface through which services talk to the user. Services never call a GUI: the Qt
// front end marshals these calls to its thread, the CLI answers from flags or the terminal, tests
// script them.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace plym {

enum class MessageKind { Info, Warning, Error };
enum class OverwriteAnswer { Yes, YesToAll, No, NoToAll };

class IUserInterface {
 public:
  virtual ~IUserInterface() = default;
  virtual void ShowMessage(const std::string& text, MessageKind kind) = 0;
  // True for Yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  virtual OverwriteAnswer AskOverwrite(const std::string& text) = 0;
  // Index into `choices`, or -1 for cancel.
  virtual int ChooseMatch(const std::string& title, const std::vector<std::string>& choices) = 0;
  // Progress of long work; percent -1 when unknown.
  virtual void NotifyProgress(const std::string& text, int percent) {}
  // A remote CDDB server needs the user's e-mail address ("CDDDEmailAddress") and the settings have
  // none that is usable. kEmailStored: the front end asked and stored one in the settings (on the
  // thread that writes them); kEmailDeclined: the user declined (the lookup's log says why it
  // stopped); kEmailExplained: the front end told the user how to set it, nothing more to say;
  // kEmailCannotAsk: the caller shows its message about the missing address.
  enum EmailAnswer { kEmailStored = 1, kEmailDeclined = 0, kEmailCannotAsk = -1, kEmailExplained = 2 };
  virtual int AskEmailAddress() { return kEmailCannotAsk; }
};

// A message without a leading "error:" or "warning:" (any case): the terminal adds its own tag.
std::string WithoutSeverityWord(const std::string& text);

// Answers without asking: messages go to stderr, questions get the given defaults.
class NonInteractiveUserInterface : public IUserInterface {
 public:
  bool yesNoAnswer = false;
  OverwriteAnswer overwriteAnswer = OverwriteAnswer::No;
  int matchChoice = 0;
  void ShowMessage(const std::string& text, MessageKind kind) override;
  bool AskYesNo(const std::string& text) override;
  OverwriteAnswer AskOverwrite(const std::string& text) override;
  int ChooseMatch(const std::string& title, const std::vector<std::string>& choices) override;
};

// The process-wide user interface (a NonInteractiveUserInterface until one is set).
IUserInterface& UI();
// Replaces it; returns the previous one so tests can restore it.
std::shared_ptr<IUserInterface> SetUserInterface(std::shared_ptr<IUserInterface> ui);

}  // namespace plym
