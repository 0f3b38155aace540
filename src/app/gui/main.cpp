// plym-ripper: the desktop program.
#include <QApplication>
#include <QIcon>

#include <cstdio>

#include "app/gui/GuiApplication.h"
#include "core/Config.h"
#include "models/StartupArguments.h"

int main(int argc, char** argv) {
  MarkProcessStart();
  // --help and --version answer before Qt looks for a display, so they work on a text console.
  const StartupArguments arguments = ParseStartupArguments({argv + 1, argv + argc});
  if (arguments.help) {
    std::fputs(StartupUsage(), stdout);
    return 0;
  }
  if (arguments.version) {
    std::printf("plym-ripper %s\n", ProgramVersion());
    return 0;
  }
  QApplication app(argc, argv);
  qCInfo(lcStartup, "Qt ready after %lld ms", MillisecondsSinceStart());
  QApplication::setApplicationName("plym-ripper");
  QApplication::setApplicationDisplayName("Plym Audio CD Ripper");
  QApplication::setDesktopFileName("net.plymaudio.ripper");
  QApplication::setWindowIcon(QIcon(":/plym-ripper.png"));
  int status;
  {
    GuiApplication program;
    status = program.Start(app.arguments().mid(1));
    if (status < 0) status = app.exec();
  }
  return status;
}
