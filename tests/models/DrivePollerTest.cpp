// The drive watch over the real CD reading library and a disc image: a disc is read when it
// appears, and reported gone when the tray opens.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "demodisc/DiscImage.h"
#include "disc/DiscTestSupport.h"
#include "disc/DreloLibrary.h"
#include "models/DrivePoller.h"

namespace {

using namespace plym::test;
using namespace plym::image;

class Events {
 public:
  void Push(const CDrivePoller::Event& e) {
    if (e.kind == CDrivePoller::Event::Tick) return;
    std::lock_guard lock(m_mutex);
    m_events.push_back(e);
    m_cv.notify_all();
  }
  bool Empty() {
    std::lock_guard lock(m_mutex);
    return m_events.empty();
  }
  // The next disc event, or a Tick event after the time-out.
  CDrivePoller::Event Next() {
    std::unique_lock lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return !m_events.empty(); })) return {};
    CDrivePoller::Event e = m_events.front();
    m_events.pop_front();
    return e;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<CDrivePoller::Event> m_events;
};

TEST(DrivePoller, ReadsANewDiscAndNoticesTheTrayOpening) {
  DiscTestEnvironment env;
  DiscLayout layout;
  layout.title = "Poll Album";
  layout.performer = "Poll Artist";
  layout.tracks = {{300, TrackContent::Noise, 0.8, "One", ""}, {200, TrackContent::Silence, 0.8, "Two", ""}};
  std::string error;
  ASSERT_TRUE(WriteCueImage(layout, env / "disc.cue", &error)) << error;
  ASSERT_EQ(LoadDreloLibrary(BinDir() + "/Drelo.so"), DR_OK);
  CDreloLibrary& lib = DreloLib();
  ASSERT_EQ(lib.SelectDrive(lib.AddImageDrive(env / "disc.cue", false)), DR_OK);

  Events events;
  {
    CDrivePoller poller([&](const CDrivePoller::Event& e) { events.Push(e); });
    poller.Start();
    CDrivePoller::Event e = events.Next();
    ASSERT_EQ(e.kind, CDrivePoller::Event::NewDisc);
    EXPECT_EQ(e.album->GetNumTracks(), 2);
    EXPECT_EQ(e.album->GetTitle(), "Poll Album") << "the album information is read with the disc";
    EXPECT_EQ(e.album->GetTrackName(1), "Two");

    poller.RequestEject(true);
    EXPECT_EQ(events.Next().kind, CDrivePoller::Event::DiscRemoved);
    poller.RequestEject(false);
    EXPECT_EQ(events.Next().kind, CDrivePoller::Event::NewDisc) << "closing the tray brings the disc back";

    // While paused the drive is not asked: an open tray goes unnoticed until the pause ends.
    poller.SetPaused(true);
    lib.Eject(true);
    const int polls = poller.PollCount();
    while (poller.PollCount() < polls + 2) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(events.Empty());
    poller.SetPaused(false);
    EXPECT_EQ(events.Next().kind, CDrivePoller::Event::DiscRemoved);
  }
  UnloadDreloLibrary();
}

}  // namespace
