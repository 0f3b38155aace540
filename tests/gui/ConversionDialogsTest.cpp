// Converting files from the desktop program: files dropped on the main window and files picked in
// the selection dialog run through the conversion job under its progress dialog, and the window
// returns to its idle state afterwards.
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <cmath>

#include "app/gui/dialogs/ConvertDlg.h"
#include "app/gui/dialogs/DropDlg.h"
#include "app/gui/dialogs/FileOpenDlg.h"
#include "app/gui/dialogs/OverwriteDlg.h"
#include "app/gui/widgets/FolderField.h"
#include "core/Paths.h"
#include "gui/GuiTestSupport.h"
#include "streams/AudioFile.h"

using guitest::FindTopLevel;
using guitest::Session;
using guitest::WhenShown;

namespace {

std::string Wav(const std::string& path, int frames) {
  CAudioFile f;
  if (!f.OpenForWrite(path, 44100, 2)) return {};
  std::vector<int16_t> pcm(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) pcm[size_t(i) * 2] = pcm[size_t(i) * 2 + 1] = int16_t(16000 * std::sin(i * 0.05));
  f.WriteSamples(pcm.data(), long(pcm.size() * 2));
  return path;
}

// Sample frames of a WAV file, -1 when it cannot be read.
long Frames(const std::string& path) {
  CAudioFile f;
  if (!f.OpenForRead(path) || f.Channels() <= 0) return -1;
  return long(f.SamplesLeft() / f.Channels());
}

}  // namespace

class ConversionDialogsTest : public QObject {
  Q_OBJECT

 private slots:
  void droppedFilesAreEncoded() {
    Session s(std::string("EncoderType=17\nCnvOutputDir=out\nConvertJobs=2\n"));
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    plym::CreateDirectories(s / "in");
    const std::vector<std::string> files = {Wav(s / "in/one.wav", 60000), Wav(s / "in/two.wav", 90000),
                                            Wav(s / "in/three.wav", 30000)};
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& f : files) urls << QUrl::fromLocalFile(QString::fromStdString(f));
    mime.setUrls(urls);

    bool asked = false;
    WhenShown<DropDlg>([&](DropDlg* dlg) {
      asked = true;
      dlg->Choose(DropChoice::Encode);
    });
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(w)->event(&drop);  // as the window gets a drop from the desktop
    QVERIFY(asked);
    ConvertDlg* progress = FindTopLevel<ConvertDlg>();
    QVERIFY(progress != nullptr);
    QVERIFY(!w->IsEnabled(cmd::kConvertWav));  // one conversion at a time
    QTRY_VERIFY_WITH_TIMEOUT(progress->Finished(), 60000);
    for (const char* name : {"one.flac", "two.flac", "three.flac"}) QVERIFY2(plym::FileExists((s / "out/") + name), name);
    QVERIFY(w->IsEnabled(cmd::kConvertWav));
    // The dialog stays and says what happened and where the files are.
    QCOMPARE(progress->ResultText(), "3 files converted.\nSaved in " + QString::fromStdString(s / "out"));
    QVERIFY(progress->OpenFolderButton()->isVisible());
    progress->close();
  }

  void pickedFilesAreDecodedToWav() {
    Session s(std::string("EncoderType=17\nCnvOutputDir=out\nMP3InputDir=in\nKeepDirLayout=1\nFileOpenRecursive=1\n"));
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    plym::CreateDirectories(s / "in/sub");
    Wav(s / "in/a.wav", 44100);
    Wav(s / "in/sub/b.wav", 22050);
    // The dialog shows where the files go; another folder is typed in (Enter there goes to it,
    // it does not start the command), and it becomes the setting.
    WhenShown<FileOpenDlg>([&](FileOpenDlg* dlg) {
      QCOMPARE(dlg->List()->topLevelItemCount(), 2);
      QCOMPARE(dlg->OutputField()->folder(), QString::fromStdString(s / "out/"));
      dlg->OutputField()->edit()->selectAll();
      QTest::keyClicks(dlg->OutputField()->edit(), QString::fromStdString(s / "decoded"));
      QTest::keyClick(dlg->OutputField()->edit(), Qt::Key_Return);
      QTest::keyClick(dlg->DirectoryEdit(), Qt::Key_Return);
      QVERIFY(dlg->isVisible());
      dlg->List()->selectAll();
      dlg->OpenSelected();
    });
    QVERIFY(w->RunCommand(cmd::kDecodeToWav));
    ConvertDlg* progress = FindTopLevel<ConvertDlg>();
    QVERIFY(progress);
    QTRY_VERIFY_WITH_TIMEOUT(progress->Finished(), 60000);
    QCOMPARE(Frames(s / "decoded/a.wav"), 44100L);
    QCOMPARE(Frames(s / "decoded/sub/b.wav"), 22050L);  // the sub-folder is kept
    QCOMPARE(QString::fromStdString(Config().GetCnvOutputDir()), QString::fromStdString(s / "decoded/"));
    QVERIFY(progress->ResultText().startsWith("2 files decoded.\nSaved in " + QString::fromStdString(s / "decoded")));
  }

  // Abort pressed while the job waits on a question: the window stays responsive, the question is
  // still answered, and the job stops without starting the next file.
  void abortWhileTheJobAsksAQuestion() {
    Session s(std::string("EncoderType=17\nCnvOutputDir=out\nConvertJobs=1\n"));
    QVERIFY(s.WaitForTracks());
    MainWindow* w = s.window();
    plym::CreateDirectories(s / "in");
    plym::CreateDirectories(s / "out");
    plym::test::WriteFile(s / "out/one.flac", "not ours");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(Wav(s / "in/one.wav", 30000))),
                  QUrl::fromLocalFile(QString::fromStdString(Wav(s / "in/two.wav", 30000)))});
    WhenShown<DropDlg>([](DropDlg* dlg) { dlg->Choose(DropChoice::Encode); });
    bool asked = false;
    WhenShown<OverwriteDlg>([&](OverwriteDlg* question) {
      asked = true;
      ConvertDlg* progress = FindTopLevel<ConvertDlg>();
      QVERIFY(progress != nullptr);
      for (QPushButton* b : progress->findChildren<QPushButton*>())
        if (b->property("controlId").toInt() == 2) b->click();  // Abort
      question->reject();  // "No"
    });
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    static_cast<QObject*>(w)->event(&drop);
    QTRY_VERIFY_WITH_TIMEOUT(asked, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(FindTopLevel<ConvertDlg>() == nullptr, 30000);
    QCOMPARE(QString::fromStdString(plym::test::ReadFile(s / "out/one.flac")), QString("not ours"));
    QVERIFY(!plym::FileExists(s / "out/two.flac"));
    QVERIFY(w->IsEnabled(cmd::kConvertWav));
  }
};

QTEST_MAIN(ConversionDialogsTest)
#include "ConversionDialogsTest.moc"
