/*
 * Tests the ring of fixed-size sample slots and the asynchronous encoder that passes a producer's
 * blocks through such a ring to an encoder thread. RecordingEncoder plays the encoding callback:
 * it records each chunk under a mutex, can fail at a chosen chunk, and can keep the encoder thread
 * waiting until Release. The tests cover order through a ring smaller than the input, an empty
 * track, an encoder error reaching the producer, an abort while the producer waits, and a time-out
 * that abandons a hung encoder.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <numeric>
#include <vector>

#include "pipeline/AsyncEncoder.h"
#include "pipeline/FifoBuffer.h"

namespace {

TEST(CFifoBuffer, KeepsOrderAndLengthsAndRefusesWhenFull) {
  CFifoBuffer fifo;
  // Three slots of up to four samples each. Every Write takes one slot and keeps its own length,
  // so the two-sample block reads back as 2.
  fifo.Init(4, 3);
  EXPECT_EQ(fifo.BuffersAvailable(), 3u);
  int16_t out[4] = {};
  EXPECT_EQ(fifo.Read(out), 0u);
  int16_t a[4] = {1, 2, 3, 4}, b[2] = {5, 6};
  EXPECT_EQ(fifo.Write(a, 4), 4u);
  EXPECT_EQ(fifo.Write(b, 2), 2u);
  EXPECT_EQ(fifo.Write(a, 4), 4u);
  // All three slots are taken, so this write returns 0 at once instead of waiting.
  EXPECT_EQ(fifo.Write(b, 2), 0u);
  EXPECT_EQ(fifo.BuffersAvailable(), 0u);
  EXPECT_EQ(fifo.Read(out), 4u);
  EXPECT_EQ(out[3], 4);
  EXPECT_EQ(fifo.Read(out), 2u);
  EXPECT_EQ(out[1], 6);
  // The two reads freed two slots, so this block goes to the start of the ring. Reads then return
  // the third block (4 samples) and this one (2 samples) in order.
  EXPECT_EQ(fifo.Write(b, 2), 2u);  // wraps around
  EXPECT_EQ(fifo.Read(out), 4u);
  EXPECT_EQ(fifo.Read(out), 2u);
  EXPECT_EQ(fifo.BuffersAvailable(), 3u);
}

// Records what reached the encoder; can hold the encoder thread inside a chunk.
struct RecordingEncoder {
  std::mutex m;
  std::condition_variable cv;
  std::vector<int16_t> seen;
  std::vector<uint32_t> chunks;
  // With -1 no chunk fails. Otherwise the chunk with this index returns 1 and is not recorded.
  int failAtChunk = -1;
  bool hold = false;

  EncodeChunkFn Fn() {
    return [this](int16_t* s, uint32_t n) {
      std::unique_lock lock(m);
      // The encoder thread stays here while hold is set. Release clears it under the same mutex
      // and wakes every waiter.
      cv.wait(lock, [&] { return !hold; });
      if (int(chunks.size()) == failAtChunk) return 1;
      chunks.push_back(n);
      seen.insert(seen.end(), s, s + n);
      return 0;
    };
  }
  void Release() {
    {
      std::lock_guard lock(m);
      hold = false;
    }
    cv.notify_all();
  }
};

TEST(CAsyncEncoder, EncodesEveryChunkInOrderThroughASmallRing) {
  RecordingEncoder enc;
  std::atomic<int> abort{0};
  std::vector<int16_t> input(1000);
  std::iota(input.begin(), input.end(), 0);
  {
    CAsyncEncoder async(enc.Fn(), abort, 7, 8);  // a small ring makes the producer wait for space
    // Blocks of 7 samples: 142 full ones and a last one of 6, since 1000 = 142 × 7 + 6. The final
    // check expects that 6-sample chunk.
    for (size_t at = 0; at < input.size(); at += 7) {
      uint32_t n = uint32_t(std::min<size_t>(7, input.size() - at));
      ASSERT_EQ(async.Write(&input[at], n), 0);
    }
    EXPECT_EQ(async.Write(input.data(), 0), 0);  // ignored
    EXPECT_TRUE(async.WaitForFinished());
  }
  EXPECT_EQ(enc.seen, input);
  EXPECT_EQ(enc.chunks.back(), 1000u % 7);
}

TEST(CAsyncEncoder, EmptyTrackFinishesAtOnce) {
  RecordingEncoder enc;
  std::atomic<int> abort{0};
  CAsyncEncoder async(enc.Fn(), abort, 16, 256);
  EXPECT_TRUE(async.WaitForFinished());
  EXPECT_TRUE(enc.chunks.empty());
}

TEST(CAsyncEncoder, AnEncoderErrorIsReturnedByLaterHandOversAndReleasesTheProducer) {
  RecordingEncoder enc;
  enc.failAtChunk = 2;
  std::atomic<int> abort{0};
  CAsyncEncoder async(enc.Fn(), abort, 4, 8);
  int16_t chunk[4] = {1, 2, 3, 4};
  int result = 0;
  // With failAtChunk 2, chunks 0 and 1 are recorded and the third returns 1. The producer writes
  // until a Write reports that error, at most 1000 times.
  for (int i = 0; i < 1000 && result == 0; ++i) result = async.Write(chunk, 4);
  EXPECT_EQ(result, 1);
  // The error sticks, so later hand-overs return it too.
  EXPECT_EQ(async.Write(chunk, 4), 1);
  EXPECT_EQ(enc.chunks.size(), 2u);
}

TEST(CAsyncEncoder, AbortWhileTheProducerWaitsForSpaceReleasesIt) {
  RecordingEncoder enc;
  enc.hold = true;
  std::atomic<int> abort{0};
  CAsyncEncoder async(enc.Fn(), abort, 4, 8);
  int16_t chunk[4] = {};
  std::thread producer([&] {
    // Because hold is set, the encoder thread waits inside its first chunk, the ring fills, and
    // Write blocks. Setting abort and then releasing must let all 100 calls return, with fewer
    // than 100 chunks encoded.
    for (int i = 0; i < 100; ++i) async.Write(chunk, 4);  // blocks once the ring is nearly full
  });
  abort = 1;
  enc.Release();
  producer.join();
  EXPECT_LT(enc.chunks.size(), 100u);
}

TEST(CAsyncEncoder, AHungEncoderIsLeftBehindAfterTheTimeOut) {
  auto enc = std::make_shared<RecordingEncoder>();
  enc->hold = true;
  std::atomic<int> abort{0};
  int16_t chunk[4] = {};
  {
    // The callable keeps the encoder alive for as long as the forsaken thread needs it.
    CAsyncEncoder async([enc](int16_t* s, uint32_t n) { return enc->Fn()(s, n); }, abort, 4, 8,
                        std::chrono::milliseconds(20));
    EXPECT_EQ(async.Write(chunk, 4), 0);
    // The encoder is still held past the 20 ms time-out, so WaitForFinished returns false. Leaving
    // the scope then destroys the object while its thread is still blocked.
    EXPECT_FALSE(async.WaitForFinished());
  }
  // Releasing only now lets the abandoned thread leave the callback and end.
  enc->Release();
}

}  // namespace
