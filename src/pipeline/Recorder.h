// Recording from the sound card's input straight into an encoder: a worker reads the capture
// stream in 16384-byte buffers and hands whole chunks to the encoder as they arrive, so a
// recording becomes a WAV or compressed file without an intermediate file.
//
// The front end (the recording dialog, plym-cli record) starts a recording, toggles pause, asks
// for a stop, and polls the shared words: status, seconds, levels, finished. Stop and the
// destructor wait for the worker; the worker never waits for the front end.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "pipeline/TrackTask.h"

// The sample rates a recording offers, in the order the recording dialog lists them.
inline constexpr int kRecordingRates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000};
inline bool IsRecordingRate(int rate) {
  for (int r : kRecordingRates)
    if (r == rate) return true;
  return false;
}

struct RecordingRequest {
  int sampleRate = 44100;
  int channels = 2;
  int device = 0;          // position in ListRecordingDevices (0: the server's default input)
  std::string deviceName;  // a source's server name; takes precedence over `device`
  int encoderId = -1;
  std::string outputDir;   // created when missing; with a trailing '/'
  std::string baseName;    // file name without folder and extension
  int limitSeconds = 0;    // 0: until stopped; else exactly this many seconds
  bool overwrite = false;  // replace an existing output file
};

class CRecorder {
 public:
  enum Status { kIdle = 0, kPaused = 1, kRecording = 2 };

  CRecorder() = default;
  ~CRecorder();
  CRecorder(const CRecorder&) = delete;
  CRecorder& operator=(const CRecorder&) = delete;

  // The file a request writes (folder + name + the encoder's extension); "" when the encoder
  // does not exist.
  static std::string OutputFileOf(const RecordingRequest& request);

  // Starts the worker; false with the reason in Message() when a recording runs, the encoder
  // cannot record, or the output exists and `overwrite` is not set (nothing was touched then).
  bool Start(const RecordingRequest& request);
  // Asks the worker to finish the file and end (returns at once).
  void RequestStop() { m_bStop = true; }
  // Asks for the stop and waits until the file is complete.
  void Stop();
  // Pause keeps the capture running and drops its audio; the same file goes on after it.
  void TogglePause();

  int GetStatus() const { return m_nStatus; }
  bool IsRecording() const { return m_bRecording; }
  int Seconds() const { return m_nSeconds; }
  // Peak levels (0..32768) of the last captured buffer, left and right.
  std::array<int, 2> Levels() const { return {m_levels[0].load(), m_levels[1].load()}; }
  // True once after each recording's end (the dialog advances its sequence number then).
  bool TakeFinished() { return m_bFinished.exchange(false); }

  // The last recording's result: 0 success; otherwise an encoder status, or 1 when the device or
  // the file could not be opened. Message() says what happened, for the user.
  int Result() const { return m_nResult; }
  std::string Message() const;
  std::string OutputFile() const;
  // Seconds written into the file by the last recording.
  double RecordedSeconds() const { return m_recordedSeconds; }

  // Free bytes on the output's file system (replaceable for tests). The recording ends well before
  // the disk is full, so the file can still be finished properly.
  std::function<uint64_t(const std::string& dir)> freeSpace;
  static constexpr uint64_t kReserveBytes = 8u << 20;

 private:
  void RecordThreadFunc(RecordingRequest request);
  void Finish(int result, const std::string& message);
  void SetMessage(const std::string& message);

  std::thread m_worker;
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_nStatus{kIdle};
  std::atomic<bool> m_bRecording{false};
  std::atomic<bool> m_bFinished{false};
  std::atomic<int> m_nSeconds{0};
  std::atomic<int> m_levels[2] = {0, 0};
  std::atomic<int> m_nResult{0};
  std::atomic<double> m_recordedSeconds{0};
  mutable std::mutex m_textMutex;
  std::string m_strMessage, m_strOutputFile;
  CTrackTask m_task;
};
