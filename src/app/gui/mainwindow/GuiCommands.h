// How a window of the program hooks into the main window's commands.
//
// Every command of the main window (the table in models/MainCommands.h) is in the menus from the
// start. A command is enabled when the main window has a handler for it AND the main view's rule
// for the current state allows it (IsCommandEnabled) AND the handler's own condition, if any, holds.
// The main window brings the handlers of its own commands; the settings sheet, the conversion
// dialogs, the player and the recorder bring theirs by registering them, once, in their own .cpp
// file below src/app/gui (the build picks the file up by itself):
//
//   #include "app/gui/mainwindow/GuiCommands.h"
//   static const GuiCommandRegistration reg{cmd::kSettings, [](GuiCommandContext& c) { OpenSettingsSheet(c); }};
//
// The handler runs on the GUI thread. `c.window` is the main window: the parent for dialogs, the
// album record and view state, and the calls a window needs around its work (EnterState while the
// settings sheet or a conversion job is open, LeaveState afterwards, SettingsChanged after the
// settings were applied). `c.files` holds the files of a drop on the window or of a later start of
// the program (routed to cmd::kConvertWav), empty for menu commands.
//
// A condition of the feature's own goes third, for example "an input plug-in is loaded" for
// cmd::kWinampPlugins; call IMainWindow::UpdateCommands when it changes.
//
// The media player runs in a process of its own ("plym-ripper -play [-add] FILE..."): register its
// window with RegisterPlayerWindow; the main window's "Media file Player" command is enabled once
// one is registered.
#pragma once
#include <QStringList>

#include <functional>

#include "models/MainCommands.h"

class QWidget;
class CMainViewModel;

// What a command handler may use of the main window.
class IMainWindow {
 public:
  virtual ~IMainWindow() = default;
  // The main window, as the parent of dialogs.
  virtual QWidget* Widget() = 0;
  // The album record, the edited fields, the track list's rows and the view state.
  virtual CMainViewModel& View() = 0;
  // Rows of the track list that are selected, in list order.
  virtual std::vector<int> SelectedRows() const = 0;
  // A passing view state (ViewState::Settings while the settings sheet is open, ViewState::Job
  // while a job runs): the drive poll pauses and the commands follow the state. LeaveState returns
  // to the state before.
  virtual void EnterState(ViewState state) = 0;
  virtual void LeaveState() = 0;
  // After the settings changed: reads the disc again, refreshes the drive box, the profile box and
  // every command.
  virtual void SettingsChanged() = 0;
  // Re-evaluates which commands are enabled.
  virtual void UpdateCommands() = 0;
  // Replaces the status line (playback position, for example); an empty text restores the usual one.
  virtual void SetStatusText(const QString& text) = 0;
};

struct GuiCommandContext {
  IMainWindow& window;
  QStringList files;
};

using GuiCommandHandler = std::function<void(GuiCommandContext&)>;
using GuiCommandCondition = std::function<bool()>;

struct GuiCommandHook {
  GuiCommandHandler handler;
  GuiCommandCondition condition;  // empty: always
};

// Registers (or replaces) the handler of a command.
void RegisterGuiCommand(int id, GuiCommandHandler handler, GuiCommandCondition condition = {});
// The registered hook of a command, or null.
const GuiCommandHook* FindGuiCommand(int id);

struct GuiCommandRegistration {
  GuiCommandRegistration(int id, GuiCommandHandler handler, GuiCommandCondition condition = {}) {
    RegisterGuiCommand(id, std::move(handler), std::move(condition));
  }
};

// The window of the media-player process; it takes the files of the command line.
using PlayerWindowFactory = std::function<QWidget*(const QStringList& files)>;
void RegisterPlayerWindow(PlayerWindowFactory factory);
const PlayerWindowFactory& PlayerWindow();  // empty when none is registered
// The running player's answer to files that a later "-play -add" start hands over.
using PlayerFilesHandler = std::function<void(QWidget* player, const QStringList& files)>;
void RegisterPlayerFilesHandler(PlayerFilesHandler handler);
const PlayerFilesHandler& PlayerFiles();
