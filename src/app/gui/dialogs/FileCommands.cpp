// The main window's file commands: converting files (WAV to compressed, re-encoding, compressed
// to WAV, dropped files), the RIFF-WAV commands and the input plug-ins' dialog.
#include <QMessageBox>
#include <QPointer>

#include "app/gui/dialogs/ConvertDlg.h"
#include "app/gui/dialogs/DropDlg.h"
#include "app/gui/dialogs/FileOpenDlg.h"
#include "app/gui/dialogs/PluginsDlg.h"
#include "app/gui/dialogs/RiffWavDlg.h"
#include "app/gui/mainwindow/GuiCommands.h"
#include "app/gui/widgets/Translate.h"
#include "core/Config.h"
#include "core/Paths.h"
#include "models/ConversionCommands.h"
#include "streams/WinampPluginHost.h"

namespace {

// Runs the tasks in the task list under the progress dialog; the main view is in its job state
// until the dialog closes.
void RunConversion(IMainWindow& window, std::unique_ptr<CConversionJob> job, bool decodeToWav) {
  window.EnterState(ViewState::Job);
  auto* dlg = new ConvertDlg(std::move(job), decodeToWav, window.Widget());
  IMainWindow* w = &window;
  dlg->onClosed = [w](bool) { w->LeaveState(); };
  dlg->show();
  dlg->raise();
  dlg->Start();
}

// The settings sheet behind the selection dialog's "Settings" button, when it is there.
std::function<void()> SettingsButton(IMainWindow& window) {
  if (!FindGuiCommand(cmd::kSettings)) return {};
  IMainWindow* w = &window;
  return [w] {
    if (const GuiCommandHook* hook = FindGuiCommand(cmd::kSettings)) {
      GuiCommandContext context{*w, {}};
      hook->handler(context);
    }
  };
}

void ConvertChosenFiles(GuiCommandContext& c, FileCommand command) {
  std::unique_ptr<CFileOpenModel> model = MakeFileOpenModel(command);
  FileOpenDlg dlg(*model, Str(3119), c.window.Widget(), SettingsButton(c.window));
  if (dlg.exec() != QDialog::Accepted || !model->HasFiles()) return;
  const bool decode = command == FileCommand::CompressedToWav;
  // A new job starts with an empty task list; the tasks come after it.
  auto job = std::make_unique<CConversionJob>(decode ? CConversionJob::Mode::DecodeToWav : CConversionJob::Mode::Encode);
  QueueChosenFiles(command, *model, TrackTaskList());
  Config().Save();
  RunConversion(c.window, std::move(job), decode);
}

void ConvertDroppedFiles(GuiCommandContext& c) {
  CConfig& config = Config();
  DropDlg dlg(int(c.files.size()), config.OutputRiffWavaFile != 0, config.DeleteWAVAfterConversion != 0,
              Q(config.GetCnvOutputDir()), c.window.Widget());
  dlg.exec();
  if (dlg.Choice() == DropChoice::Cancel) return;  // the dialog made sure the folder exists
  config.CnvOutputDir = S(dlg.OutputFolder());
  std::vector<std::string> files;
  for (const QString& f : c.files) files.push_back(S(f));
  auto job = std::make_unique<CConversionJob>(CConversionJob::Mode::Encode);
  QueueDroppedFiles(files, dlg.Choice(), dlg.RiffWav(), dlg.DeleteOriginal(), TrackTaskList());
  Config().Save();
  RunConversion(c.window, std::move(job), false);
}

void RiffWavCommand(GuiCommandContext& c, bool add) {
  const FileCommand command = add ? FileCommand::AddRiffWav : FileCommand::StripRiffWav;
  std::unique_ptr<CFileOpenModel> model = MakeFileOpenModel(command);
  FileOpenDlg dlg(*model, Str(3119), c.window.Widget());
  if (dlg.exec() != QDialog::Accepted || !model->HasFiles()) return;
  CTrackTaskList none;
  QueueChosenFiles(command, *model, none);
  Config().Save();
  c.window.EnterState(ViewState::Job);
  auto* progress = new RiffWavDlg(add, model->Chosen(), model->m_deleteOriginal, c.window.Widget());
  IMainWindow* w = &c.window;
  progress->onClosed = [w] { w->LeaveState(); };
  progress->show();
  progress->Start();
}

const GuiCommandRegistration kConvertWav{cmd::kConvertWav, [](GuiCommandContext& c) {
  if (c.files.isEmpty())
    ConvertChosenFiles(c, FileCommand::WavToCompressed);
  else
    ConvertDroppedFiles(c);
}};
const GuiCommandRegistration kReencode{cmd::kReencode, [](GuiCommandContext& c) { ConvertChosenFiles(c, FileCommand::Reencode); }};
const GuiCommandRegistration kDecode{cmd::kDecodeToWav, [](GuiCommandContext& c) { ConvertChosenFiles(c, FileCommand::CompressedToWav); }};
const GuiCommandRegistration kAddRiff{cmd::kAddRiffWav, [](GuiCommandContext& c) { RiffWavCommand(c, true); }};
const GuiCommandRegistration kStripRiff{cmd::kStripRiffWav, [](GuiCommandContext& c) { RiffWavCommand(c, false); }};
// Enabled until the plug-ins were looked for (that waits for first use), then when one is kept.
const GuiCommandRegistration kPlugins{
    cmd::kWinampPlugins, [](GuiCommandContext& c) { PluginsDlg(c.window.Widget()).exec(); },
    [] { return !WinampPlugins().IsLoaded() || !WinampPlugins().Plugins().empty(); }};

}  // namespace
