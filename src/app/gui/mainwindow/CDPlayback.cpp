// The main window's CD transport commands: play, stop, pause, next, previous, fast forward and
// rewind. The transport (models/CDTransport) does the work; this file gives it a 500 ms poll that
// shows the position in the status line, the view state "playing" while it plays, and the hold of
// the fast-forward and rewind buttons.
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

#include "app/gui/mainwindow/GuiCommands.h"
#include "app/gui/widgets/Translate.h"
#include "disc/DreloLibrary.h"
#include "models/CDTransport.h"
#include "models/MainViewModel.h"
#include "streams/CDPlay.h"

namespace {

class CDPlayback : public QObject {
 public:
  explicit CDPlayback(IMainWindow& window) : QObject(window.Widget()), m_window(window) {
    m_poll.setInterval(500);
    connect(&m_poll, &QTimer::timeout, this, [this] { Poll(); });
    m_seekTimer.setSingleShot(true);
    connect(&m_seekTimer, &QTimer::timeout, this, [this] { SeekRepeat(); });
  }
  ~CDPlayback() override { m_transport.Stop(); }

  // The playback of a main window, made on first use and gone with the window.
  static CDPlayback& Of(IMainWindow& window) {
    if (!Instance() || Instance()->parent() != window.Widget()) Instance() = new CDPlayback(window);
    return *Instance();
  }
  static QPointer<CDPlayback>& Instance() {
    static QPointer<CDPlayback> instance;
    return instance;
  }

  void Play() {
    CMainViewModel& view = m_window.View();
    view.SaveCDInfo();
    const std::vector<int> queue = m_transport.AudioTracks();
    // The play starts at the first selected row's track and goes on to the end of the disc.
    size_t start = 0;
    const std::vector<int> selected = view.AudioTracksOf(m_window.SelectedRows());
    if (!selected.empty())
      for (size_t i = 0; i < queue.size(); ++i)
        if (queue[i] == selected.front()) start = i;
    m_window.EnterState(ViewState::Playing);
    if (!m_transport.Play(queue, start)) {
      m_window.LeaveState();
      QMessageBox::warning(m_window.Widget(), "Play", Q("Track " + std::to_string(m_transport.CurrentTrack()) +
                                                        " cannot be played: " + m_transport.Error()));
      m_window.UpdateCommands();
      return;
    }
    m_poll.start();
    ShowPosition();
    m_window.UpdateCommands();
  }

  void Stop() {
    m_seekTimer.stop();
    m_transport.Stop();
    Finish();
  }

  void TogglePause() {
    m_transport.TogglePause();
    ShowPosition();
  }

  void Next() {
    if (!m_transport.Next()) return Failed();
    ShowPosition();
    m_window.UpdateCommands();
  }

  void Previous() {
    if (!m_transport.Previous()) return Failed();
    ShowPosition();
    m_window.UpdateCommands();
  }

  // Fast forward (+1) or rewind (-1): held, the steps grow; a click moves ten seconds.
  void Seek(int direction) {
    if (!m_transport.IsActive() || m_transport.IsSeeking()) return;
    m_direction = direction;
    m_steps = 0;
    m_transport.SeekBegin();
    m_seekTimer.start(CCDTransport::SeekRepeatDelayMs(0));
  }

  bool CanNext() const { return m_transport.CanNext(); }

 private:
  void SeekRepeat() {
    const bool held = QApplication::mouseButtons() & Qt::LeftButton;
    if (held || m_steps == 0) {
      // The first step of a click without hold covers ten seconds (30 steps of a quarter second).
      m_transport.SeekStep(held ? m_direction * ++m_steps : m_direction * 30);
      if (!held) m_steps = 1;
      m_window.SetStatusText(Q(Trimmed(m_transport.SeekText())));
    }
    if (held) return m_seekTimer.start(CCDTransport::SeekRepeatDelayMs(m_steps));
    if (!m_transport.SeekEnd()) return Failed();
    ShowPosition();
  }

  void Poll() {
    // The disc went: the view is in "no disc" already; the play ends with it.
    if (m_window.View().State() != ViewState::Playing) {
      m_transport.Stop();
      return Finish();
    }
    switch (m_transport.Poll()) {
      case CCDTransport::PollResult::Playing:
      case CCDTransport::PollResult::NextTrack:
        if (!m_transport.IsSeeking()) ShowPosition();
        m_window.UpdateCommands();
        break;
      // Usually the disc went and the drive poll has not noticed yet: no modal box in the way of
      // its state change, the reason goes to the status line.
      case CCDTransport::PollResult::Failed: Failed(false); break;
      case CCDTransport::PollResult::Finished:
      case CCDTransport::PollResult::Idle: Finish(); break;
    }
  }

  void Failed(bool ask = true) {
    const std::string why = m_transport.Error();
    m_transport.Stop();
    Finish();
    if (why.empty()) return;
    if (ask) QMessageBox::warning(m_window.Widget(), "Play", Q(why));
    else m_window.SetStatusText(Q(why));
  }

  void Finish() {
    m_poll.stop();
    m_window.SetStatusText({});
    if (m_window.View().State() == ViewState::Playing) m_window.LeaveState();
    m_window.UpdateCommands();
  }

  void ShowPosition() {
    QString text = Q(Trimmed(m_transport.StatusText()));
    if (m_transport.IsPaused()) text += " - Paused";
    m_window.SetStatusText(text);
  }

  static std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  IMainWindow& m_window;
  CCDPlay m_player{DreloLib()};
  CCDTransport m_transport{m_player, m_window.View().Album()};
  QTimer m_poll, m_seekTimer;
  int m_direction = 1, m_steps = 0;
};

const GuiCommandRegistration kPlay{cmd::kPlay, [](GuiCommandContext& c) { CDPlayback::Of(c.window).Play(); }};
const GuiCommandRegistration kStop{cmd::kStop, [](GuiCommandContext& c) { CDPlayback::Of(c.window).Stop(); }};
const GuiCommandRegistration kPause{cmd::kPause, [](GuiCommandContext& c) { CDPlayback::Of(c.window).TogglePause(); }};
const GuiCommandRegistration kPrevious{cmd::kPrevious, [](GuiCommandContext& c) { CDPlayback::Of(c.window).Previous(); }};
const GuiCommandRegistration kFastForward{cmd::kFastForward, [](GuiCommandContext& c) { CDPlayback::Of(c.window).Seek(1); }};
const GuiCommandRegistration kFastRewind{cmd::kFastRewind, [](GuiCommandContext& c) { CDPlayback::Of(c.window).Seek(-1); }};
// Next needs a track after the current one in the queue.
const GuiCommandRegistration kNext{
    cmd::kNext, [](GuiCommandContext& c) { CDPlayback::Of(c.window).Next(); },
    [] { return CDPlayback::Instance() && CDPlayback::Instance()->CanNext(); }};

}  // namespace
