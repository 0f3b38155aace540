// plym-ripper: the desktop program.
#include <QApplication>
#include <QIcon>

#include "app/gui/GuiApplication.h"

int main(int argc, char** argv) {
  MarkProcessStart();
  QApplication app(argc, argv);
  qCInfo(lcStartup, "Qt ready after %lld ms", MillisecondsSinceStart());
  QApplication::setApplicationName("plym-ripper");
  QApplication::setApplicationDisplayName("Plym Audio CD Ripper");
  QApplication::setDesktopFileName("plym-ripper");
  QApplication::setWindowIcon(QIcon(":/plym-ripper.png"));
  int status;
  {
    GuiApplication program;
    status = program.Start(app.arguments().mid(1));
    if (status < 0) status = app.exec();
  }
  return status;
}
