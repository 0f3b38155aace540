/*
 * Tests the plug-in FIFO, a blocking queue of fixed-size buffers between a plug-in's writing
 * thread and a reader, and then the plug-in host run over the probe plug-ins in the test folder.
 * The FIFO tests show that a writer waits while only one buffer is free, that a reader waits while
 * the queue is empty, and that SetEnd releases a waiting writer and still lets everything held be
 * read before reads return zero. The host tests cover which plug-ins are kept and how one is
 * chosen for a file. They then check what a stream delivers, how SetInfo sets the bit rate, and
 * that closing mid-stream or opening a second stream waits instead of hanging.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "streams/ISndStreamWinAmp.h"
#include "streams/PluginFifo.h"
#include "streams/WinampPluginHost.h"
#include "support/TestSupport.h"

using namespace std::chrono_literals;

namespace {

std::vector<uint8_t> Block(uint32_t n, uint8_t value) { return std::vector<uint8_t>(n, value); }

TEST(PluginFifo, BlocksTheWriterWhenFullAndTheReaderWhenEmpty) {
  CPluginFifo fifo;
  EXPECT_FALSE(fifo.NotEmpty());
  auto b = Block(100, 1);
  // Each write of 100 bytes takes a whole buffer of its own.
  for (int i = 0; i < 31; ++i) ASSERT_EQ(fifo.Write(b.data(), 100), 0);
  // After 31 buffers one is still free, yet NotFull is already false, so the writer waits while
  // one free buffer remains.
  EXPECT_EQ(fifo.FreeBuffers(), 1);
  EXPECT_FALSE(fifo.NotFull());
  EXPECT_EQ(fifo.BytesHeld(), 3100u);

  // The 32nd write waits for a read.
  auto writer = std::async(std::launch::async, [&] { return fifo.Write(b.data(), 100); });
  EXPECT_EQ(writer.wait_for(50ms), std::future_status::timeout);
  std::vector<uint8_t> out(CPluginFifo::kBufferBytes);
  // One read returns the contents of a single buffer (100 bytes), not everything held.
  EXPECT_EQ(fifo.Read(out.data(), uint32_t(out.size())), 100);
  EXPECT_EQ(writer.get(), 0);

  // A reader waits for data; the end releases it once everything held was read.
  fifo.Reset();
  // Reset empties the queue, so this reader has nothing to take until the next write.
  auto reader = std::async(std::launch::async, [&] { return fifo.Read(out.data(), uint32_t(out.size())); });
  EXPECT_EQ(reader.wait_for(50ms), std::future_status::timeout);
  ASSERT_EQ(fifo.Write(b.data(), 100), 0);
  EXPECT_EQ(reader.get(), 100);
}

TEST(PluginFifo, TheEndReleasesABlockedWriterAndDrainsBeforeAnsweringZero) {
  CPluginFifo fifo;
  auto b = Block(10, 2);
  for (int i = 0; i < 31; ++i) fifo.Write(b.data(), 10);
  auto writer = std::async(std::launch::async, [&] { return fifo.Write(b.data(), 10); });
  EXPECT_EQ(writer.wait_for(50ms), std::future_status::timeout);
  fifo.SetEnd();
  // A writer released by SetEnd returns 1 instead of 0, and its data is not queued.
  EXPECT_EQ(writer.get(), 1);
  std::vector<uint8_t> out(CPluginFifo::kBufferBytes);
  int buffers = 0;
  while (fifo.Read(out.data(), uint32_t(out.size())) > 0) ++buffers;
  // Only the 31 writes made before the end are read back.
  EXPECT_EQ(buffers, 31);
  EXPECT_EQ(fifo.Read(out.data(), uint32_t(out.size())), 0);
}

TEST(PluginFifo, KeepsEveryByteOfLongWritesAndShortReads) {
  CPluginFifo fifo;
  std::vector<uint8_t> in(20000);
  // Multiplying by 13 and wrapping at 256 gives a pattern where a lost or shifted byte shows up.
  for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 13);
  ASSERT_EQ(fifo.Write(in.data(), uint32_t(in.size())), 0);
  // The 20000 bytes fill three buffers (8200 + 8200 + 3600), leaving 29 of 32 free.
  EXPECT_EQ(fifo.FreeBuffers(), 29);  // 8200 + 8200 + 3600
  fifo.SetEnd();
  std::vector<uint8_t> got;
  uint8_t small[3000];
  // Reads of 3000 bytes take part of a buffer and leave the rest for the next read.
  for (long n; (n = fifo.Read(small, sizeof small)) > 0;) got.insert(got.end(), small, small + n);
  EXPECT_EQ(got, in);
}

// The host over the probe plug-ins of the test folder.
class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WinampPlugins().Unload();
    // Unloading first means only the plug-ins in testplugins are loaded.
    WinampPlugins().LoadFrom({plym::test::BinDir() + "/testplugins"});
  }
  void TearDown() override { WinampPlugins().Unload(); }

  std::string ProbeFile(const std::string& name, long frames) {
    std::string path = m_dir / name;
    // The probe plug-in reads the file's text as the number of frames to play.
    plym::test::WriteFile(path, std::to_string(frames));
    return path;
  }

  plym::test::ScopedTempDir m_dir;
};

TEST_F(PluginHostTest, KeepsOnlyInputPluginsThatUseTheOutput) {
  std::vector<WinampPluginEntry> plugins = WinampPlugins().Plugins();
  // Of the probe builds, only the one that exports an input module and uses the output module is
  // kept.
  ASSERT_EQ(plugins.size(), 1u);
  EXPECT_EQ(plugins[0].fileName, "in_probe.so");
  EXPECT_EQ(plugins[0].extensions, "PRB;PROBE");
  EXPECT_EQ(WinampPlugins().AcceptedExtensions(), "PRB;PROBE");
  // The plug-ins' extensions come before the built-in reader list.
  EXPECT_EQ(ReadableFileTypes(), "PRB;PROBE;OGG;WAV;MP3;MP2;MP1;WMA");
}

TEST_F(PluginHostTest, ChoosesByIsOurFileThenByExtension) {
  struct Case {
    const char* name;
    bool found;
  } cases[] = {{"a.prb", true}, {"A.PROBE", true}, {"claimed.xyz", true}, {"a.xyz", false}, {"noext", false}};
  for (const Case& c : cases) {
    WinampPluginEntry chosen;
    EXPECT_EQ(WinampPlugins().ChoosePlugin(c.name, chosen), c.found) << c.name;
  }
  ISndStreamWinAmp s;
  EXPECT_FALSE(s.OpenStream(m_dir / "missing.xyz"));
}

TEST_F(PluginHostTest, StreamDeliversThePluginsSamplesAndFormat) {
  const long frames = 100000;
  ISndStreamWinAmp s;
  ASSERT_TRUE(s.OpenStream(ProbeFile("tone.prb", frames)));
  EXPECT_EQ(s.m_nChannels, 1);
  EXPECT_EQ(s.m_nSampleRate, 22050);
  EXPECT_EQ(s.m_dwBufferSize, 9000u);
  // 100000 frames × 1000 / 22050 = 4535 ms after integer division.
  EXPECT_EQ(s.GetTotalTime(), frames * 1000 / 22050);
  std::vector<uint8_t> buf(s.m_dwBufferSize);
  std::vector<int16_t> got;
  for (long n; (n = s.Read(buf.data(), s.m_dwBufferSize)) > 0;) {
    auto* p = reinterpret_cast<int16_t*>(buf.data());
    // One mono 16-bit sample per two bytes.
    got.insert(got.end(), p, p + n / 2);
  }
  // The plug-in's SetInfo value of 128 is multiplied by 1000.
  EXPECT_EQ(s.GetBitRate(), 128000);  // the plug-in reported 128 (kbit/s)
  ASSERT_EQ(got.size(), size_t(frames));
  for (long i = 0; i < frames; ++i) ASSERT_EQ(got[size_t(i)], int16_t((i * 7) & 0x7fff)) << i;
  EXPECT_TRUE(s.CloseStream());
}

TEST_F(PluginHostTest, BitRateFromSetInfo) {
  struct Case {
    int reported, expected;
  } cases[] = {{128, 128000}, {1411200, 1411200}, {0, 1411200}};
  // The output state is reset first, so the cases start from known values.
  WinampPlugins().ResetOutput();
  for (const Case& c : cases) {
    WinampPlugins().OnSetInfo(c.reported);
    EXPECT_EQ(WinampPlugins().Output().bitRate, c.expected) << c.reported;
  }
}

TEST_F(PluginHostTest, ClosingMidStreamStopsAPluginBlockedOnAFullFifo) {
  auto s = std::make_unique<ISndStreamWinAmp>();
  // Ten million frames far outlast the FIFO, so the plug-in thread ends up waiting in Write.
  ASSERT_TRUE(s->OpenStream(ProbeFile("long.prb", 10000000)));
  // Let the plug-in fill the FIFO and block in Write.
  uint8_t buf[9000];
  ASSERT_GT(s->Read(buf, sizeof buf), 0);
  while (WinampPlugins().Fifo().NotFull()) std::this_thread::yield();
  auto closed = std::async(std::launch::async, [&] { return s->CloseStream(); });
  ASSERT_EQ(closed.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(closed.get());
}

TEST_F(PluginHostTest, OneStreamAtATime) {
  ISndStreamWinAmp first;
  ASSERT_TRUE(first.OpenStream(ProbeFile("a.prb", 1000)));
  std::atomic<bool> secondOpen{false};
  std::thread other([&] {
    ISndStreamWinAmp second;
    secondOpen = second.OpenStream(ProbeFile("b.prb", 1000));
  });
  // After 50 ms the second open must still be waiting for the first stream.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(secondOpen);
  first.CloseStream();
  other.join();
  // The second stream opens once the first is closed.
  EXPECT_TRUE(secondOpen);
}

}  // namespace
