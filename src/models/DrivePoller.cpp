/*
 * One thread runs Run. It first runs the library operations posted to m_queue; otherwise, every
 * kInterval, it polls the drive (unless paused) and sends a Tick with the free space. m_mutex
 * guards the queue, the stop flag and the output folder. m_hasDisc and m_unreadable change in
 * Poll, ReadDisc and posted jobs, all on that thread. Posted jobs wait until Start; RunAndWait
 * runs at once while no thread runs.
 */
#include "models/DrivePoller.h"

#include "core/Sync.h"
#include "disc/DreloLibrary.h"
#include "models/MainViewModel.h"

CDrivePoller::CDrivePoller(Listener listener) : CDrivePoller(DreloLib(), std::move(listener)) {}

CDrivePoller::CDrivePoller(CDreloLibrary& library, Listener listener)
    : m_library(&library), m_listener(std::move(listener)) {}

CDrivePoller::~CDrivePoller() { Stop(); }

void CDrivePoller::Start() {
  // A second Start does nothing while the thread exists. After Stop has joined it, Start can run
  // it again.
  if (m_thread.joinable()) return;
  {
    std::lock_guard lock(m_mutex);
    m_stop = false;
  }
  m_thread = std::thread([this] { Run(); });
}

void CDrivePoller::Stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
    // Stop discards pending operations, so a request posted just before it may never run.
    m_queue.clear();
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CDrivePoller::SetPaused(bool paused) {
  m_paused = paused;
  m_wake.notify_all();
}

void CDrivePoller::RequestRead() {
  Post([this](CDreloLibrary&) {
    // Clears the unreadable mark so ReadDisc tries again even with the same disc loaded.
    m_unreadable = false;
    ReadDisc();
  });
}

void CDrivePoller::RequestEject(bool open) {
  Post([this, open](CDreloLibrary& lib) {
    // The removal is reported before the tray opens.
    if (open && m_hasDisc) {
      m_hasDisc = false;
      m_listener({Event::DiscRemoved, nullptr, -1});
    }
    lib.Eject(open);
  });
}

void CDrivePoller::RequestDrive(int index) {
  Post([this, index](CDreloLibrary& lib) {
    lib.SelectDrive(index);
    ReadDisc();
  });
}

void CDrivePoller::Post(std::function<void(CDreloLibrary&)> operation) {
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back([this, op = std::move(operation)] { op(*m_library); });
  }
  m_wake.notify_all();
}

void CDrivePoller::RunAndWait(const std::function<void(CDreloLibrary&)>& operation) {
  // Runs inline when there is no thread, or when called on the poller thread, where waiting for
  // its own queue could never end.
  if (!m_thread.joinable() || std::this_thread::get_id() == m_thread.get_id()) {
    operation(*m_library);
    return;
  }
  auto done = std::make_shared<plym::Event>(true);
  Post([&operation, done](CDreloLibrary& lib) {
    operation(lib);
    done->Set();
  });
  // Stop() drops queued operations: never wait for one that will not run.
  while (!done->WaitFor(std::chrono::milliseconds(50))) {
    std::lock_guard lock(m_mutex);
    // On stop, returns without the operation having run.
    if (m_stop) return;
  }
}

void CDrivePoller::SetOutputFolder(const std::string& folder) {
  std::lock_guard lock(m_mutex);
  m_outputFolder = folder;
}

void CDrivePoller::Run() {
  auto next = std::chrono::steady_clock::now();
  std::unique_lock lock(m_mutex);
  while (!m_stop) {
    if (!m_queue.empty()) {
      auto job = std::move(m_queue.front());
      m_queue.pop_front();
      // The lock is released so that other threads can post while a job runs.
      lock.unlock();
      job();
      lock.lock();
      continue;
    }
    if (std::chrono::steady_clock::now() >= next) {
      std::string folder = m_outputFolder;
      lock.unlock();
      // The poll count rises and a Tick is sent even while paused. The folder is copied under the
      // lock.
      if (!m_paused) Poll();
      ++m_polls;
      m_listener({Event::Tick, nullptr, FreeMegabytes(folder)});
      lock.lock();
      // The next poll is timed from the end of this one, so a slow drive delays polls instead of
      // piling them up.
      next = std::chrono::steady_clock::now() + kInterval;
      continue;
    }
    // Wakes early only for a new job or a stop. SetPaused's notify leaves the predicate false, so
    // the wait goes on.
    m_wake.wait_until(lock, next, [&] { return m_stop || !m_queue.empty(); });
  }
}

void CDrivePoller::Poll() {
  int state = 1;
  // The disc counts as loaded only when the call returns DR_OK and sets state to 0.
  const bool loaded = m_library->IsMediaLoaded(state) == DR_OK && state == 0;
  if (!loaded) m_unreadable = false;
  if (loaded && !m_hasDisc && !m_unreadable) {
    ReadDisc();
  } else if (!loaded && (m_hasDisc || m_polls == 0)) {
    m_hasDisc = false;
    m_listener({Event::DiscRemoved, nullptr, -1});
  }
}

void CDrivePoller::ReadDisc() {
  auto album = std::make_shared<CDInfo>();
  // A disc whose table of contents cannot be read counts as no disc.
  if (!m_library->UnitReady() || album->ReadToc(*m_library) != DR_OK || album->GetNumTracks() <= 0) {
    if (m_hasDisc || m_polls == 0) m_listener({Event::DiscRemoved, nullptr, -1});
    m_hasDisc = false;
    m_unreadable = true;  // not asked again until the disc changes or a re-read is requested
    return;
  }
  album->ReadCDInfo();
  m_hasDisc = true;
  m_listener({Event::NewDisc, std::move(album), -1});
}
