// The main view's drive watch, on a thread of its own so that a slow drive never holds up the
// window: every 500 ms it asks the CD reading library whether a disc is loaded, reads a newly
// loaded disc (table of contents, then the album information from the local sources) and reports
// what changed. Every other drive operation of the view (eject, drive change, re-read) runs on the
// same thread, so the library sees one caller at a time from the view.
//
// Events are delivered through the listener on the poller's thread; a window marshals them to its
// own thread.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "disc/CDInfo.h"

class CDreloLibrary;

class CDrivePoller {
 public:
  static constexpr std::chrono::milliseconds kInterval{500};

  struct Event {
    enum Kind { NewDisc, DiscRemoved, Tick } kind = Tick;
    std::shared_ptr<CDInfo> album;  // NewDisc: the disc as read
    long freeMB = -1;               // Tick: free space of the output folder
  };
  using Listener = std::function<void(const Event&)>;

  explicit CDrivePoller(Listener listener);
  CDrivePoller(CDreloLibrary& library, Listener listener);
  ~CDrivePoller();  // stops the thread
  CDrivePoller(const CDrivePoller&) = delete;
  CDrivePoller& operator=(const CDrivePoller&) = delete;

  void Start();
  void Stop();

  // While paused (a job runs, the settings are open) the drive is not asked.
  void SetPaused(bool paused);
  bool Paused() const { return m_paused; }

  // Reads the disc again on the next turn (refresh, new drive); reports NewDisc or DiscRemoved.
  void RequestRead();
  // Opens (or closes) the tray; the disc counts as removed at once when opening.
  void RequestEject(bool open);
  // Selects another drive of the library, then reads its disc.
  void RequestDrive(int index);
  // Runs any other library operation on the poller's thread (in order with the others).
  void Post(std::function<void(CDreloLibrary&)> operation);
  // Runs an operation on the poller's thread and waits for it (at once when the thread is not running).
  void RunAndWait(const std::function<void(CDreloLibrary&)>& operation);
  // The folder whose free space the ticks report.
  void SetOutputFolder(const std::string& folder);

  // How many polls have run (for tests that wait for a turn).
  int PollCount() const { return m_polls; }

 private:
  void Run();
  void Poll();
  void ReadDisc();

  CDreloLibrary* m_library;
  Listener m_listener;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_queue;
  std::string m_outputFolder;
  bool m_stop = false;
  std::atomic<bool> m_paused{false};
  std::atomic<int> m_polls{0};
  bool m_hasDisc = false;     // what the view was last told (poller thread only)
  bool m_unreadable = false;  // a loaded disc whose table of contents could not be read
};
