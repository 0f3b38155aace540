/*
 * Runs one recording at a time on a worker thread. Start checks the encoder and the output file,
 * resets the shared counters and launches RecordThreadFunc. The worker opens the capture device
 * and then the encoder's file, and encodes the captured audio in whole chunks. It stops on a
 * request, a time limit, low disk space or an error. Finish publishes the result and message and
 * sets the finished flag last. The text fields are guarded by m_textMutex; the counters and flags
 * are atomics polled by the front end.
 */
#include "pipeline/Recorder.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "core/Sync.h"
#include "core/Trace.h"
#include "encoders/Encode.h"
#include "pipeline/FileNaming.h"
#include "pipeline/FlacSalvage.h"
#include "streams/RecordWavStream.h"

namespace {

uint64_t FileSystemFreeBytes(const std::string& dir) {
  struct statvfs fs{};
  // A directory that cannot be queried reports UINT64_MAX, so the reserve check never stops a
  // recording because of it.
  if (statvfs(dir.empty() ? "." : dir.c_str(), &fs) != 0) return UINT64_MAX;  // unknown: do not stop
  return uint64_t(fs.f_bavail) * fs.f_frsize;
}

}  // namespace

CRecorder::~CRecorder() { Stop(); }

std::string CRecorder::OutputFileOf(const RecordingRequest& request) {
  std::unique_ptr<CEncoder> encoder = CreateEncoderObject(request.encoderId);
  if (!encoder) return "";
  return plym::WithTrailingSlash(request.outputDir) + request.baseName + "." + encoder->GetExtension();
}

bool CRecorder::Start(const RecordingRequest& request) {
  if (m_bRecording) {
    SetMessage("a recording is already running");
    return false;
  }
  // The previous worker has finished but must still be joined, because assigning to a joinable
  // std::thread terminates the process.
  if (m_worker.joinable()) m_worker.join();
  std::unique_ptr<CEncoder> encoder = CreateEncoderObject(request.encoderId);
  if (!encoder || !encoder->IsAvailable()) {
    SetMessage(FormatString(3607, request.encoderId));
    return false;
  }
  if (!encoder->GetChunkSupport()) {
    SetMessage(FormatString(3606, encoder->GetEncoderName().c_str()));
    return false;
  }
  const std::string output = OutputFileOf(request);
  if (!request.overwrite && plym::FileExists(output)) {
    SetMessage(FormatString(3605, output.c_str()));
    return false;
  }
  {
    std::lock_guard lock(m_textMutex);
    m_strMessage.clear();
    m_strOutputFile = output;
  }
  m_nResult = 0;
  m_nSeconds = 0;
  m_recordedSeconds = 0;
  m_levels[0] = m_levels[1] = 0;
  m_bStop = false;
  // Status and m_bRecording are set before the thread starts, so a poll right after Start already
  // sees a running recording.
  m_nStatus = kRecording;
  m_bRecording = true;
  m_worker = std::thread(&CRecorder::RecordThreadFunc, this, request);
  return true;
}

void CRecorder::Stop() {
  m_bStop = true;
  if (m_worker.joinable()) m_worker.join();
}

void CRecorder::TogglePause() {
  int status = m_nStatus;
  // The exchange succeeds only if the status is unchanged, so a worker that has just set kIdle is
  // not flipped back to paused or recording.
  if (status != kIdle) m_nStatus.compare_exchange_strong(status, status == kRecording ? kPaused : kRecording);
}

std::string CRecorder::Message() const {
  std::lock_guard lock(m_textMutex);
  return m_strMessage;
}

std::string CRecorder::OutputFile() const {
  std::lock_guard lock(m_textMutex);
  return m_strOutputFile;
}

void CRecorder::SetMessage(const std::string& message) {
  std::lock_guard lock(m_textMutex);
  m_strMessage = message;
}

void CRecorder::Finish(int result, const std::string& message) {
  if (!message.empty()) PLYM_TRACE0(TraceModule::RecordFiles, "CRecorder: %s\n", message.c_str());
  SetMessage(message);
  m_nResult = result;
  m_nStatus = kIdle;
  m_levels[0] = m_levels[1] = 0;
  m_bRecording = false;
  // Set last, so a front end that sees it through TakeFinished finds the result and message
  // already in place.
  m_bFinished = true;
}

void CRecorder::RecordThreadFunc(RecordingRequest request) {
  PLYM_TRACE_ENTRY(TraceModule::RecordFiles, "CRecorder::RecordThreadFunc(%s)\n", request.baseName.c_str());
  plym::SetCurrentThreadPriority(Config().ThreadPriority);
  const std::string dir = plym::WithTrailingSlash(request.outputDir);
  if (!dir.empty() && !plym::IsDirectory(dir) && !CreateOutputDirectory(dir))
    return Finish(1, GetString(3069) + dir);
  const std::string name = dir + request.baseName;

  CTrackTask task;
  task.m_strFile = name;
  task.m_strOutputDir = dir;
  task.m_strTrackName = request.baseName;
  std::unique_ptr<CEncoder> encoder = CreateEncoderObject(request.encoderId);
  if (!encoder) return Finish(1, FormatString(3607, request.encoderId));
  if (int status = encoder->InitEncoder(&task); status != MIVU_OK)
    return Finish(status, FormatString(3607, request.encoderId));

  // The device first: a device that cannot be opened leaves no empty file behind.
  RecordWavStream in;
  in.m_nChannels = request.channels;
  in.m_nSampleRate = request.sampleRate;
  in.SetDevice(request.device);
  in.SetDeviceName(request.deviceName);
  if (!in.OpenStream("")) {
    encoder->DeInitEncoder();
    return Finish(1, "Could not open wave device. " + in.LastError());
  }
  if (int status = encoder->OpenStream(name, request.sampleRate, request.channels); status != MIVU_OK) {
    encoder->DeInitEncoder();
    in.CloseStream();
    return Finish(status, FormatString(3137, task.m_strOutFile.c_str()));
  }
  {
    std::lock_guard lock(m_textMutex);
    // Replaces the name Start computed with one built from the opened encoder's extension.
    m_strOutputFile = name + "." + encoder->GetExtension();
  }

  const uint32_t frameBytes = uint32_t(request.channels) * 2;
  // The chunk is in bytes, rounded down to whole frames and at least one frame. An input buffer
  // size of 4608 in stereo gives 9216 bytes, and EncodeChunk gets bytes/2 sixteen-bit samples.
  const uint32_t chunk = std::max(frameBytes, encoder->GetInBufferSize() * 2 / frameBytes * frameBytes);
  const uint64_t bytesPerSecond = uint64_t(request.sampleRate) * frameBytes;
  // The limit is in bytes: 10 seconds at 44100 Hz stereo is 10 * 176400 = 1764000.
  const uint64_t limit = request.limitSeconds > 0 ? uint64_t(request.limitSeconds) * bytesPerSecond : 0;
  // Room for a chunk plus one full read: `held` is below `chunk` before each read, so appending up
  // to kBufferBytes never overruns.
  std::vector<uint8_t> work(chunk + RecordWavStream::kBufferBytes);
  uint32_t held = 0;
  uint64_t total = 0, encoded = 0, nextSpaceCheck = 0;
  int result = MIVU_OK;
  std::string failure;
  bool diskFull = false;
  auto encode = [&](uint32_t bytes) {
    const int status = encoder->EncodeChunk(reinterpret_cast<int16_t*>(work.data()), bytes / 2);
    // A failed chunk stores its status in `result`, which ends the main loop and later marks the
    // file as a write failure.
    if (status != MIVU_OK) return result = status, false;
    encoded += bytes;
    return true;
  };

  if (!in.Start()) {
    result = 1;
    failure = "Could not open wave device. " + in.LastError();
  }
  while (result == MIVU_OK && !m_bStop) {
    while (m_nStatus == kPaused && !m_bStop) {
      // Capture runs on; its audio is dropped so the pause leaves no gap and no backlog.
      in.Flush();
      m_levels[0] = m_levels[1] = 0;
    }
    if (m_bStop) break;
    long n = in.Read(work.data() + held, RecordWavStream::kBufferBytes);
    if (n <= 0) {
      result = 1;
      failure = "Could not read from the wave device. " + in.LastError();
      break;
    }
    // The last read is cut so `total` lands exactly on the limit.
    if (limit) n = long(std::min<uint64_t>(uint64_t(n), limit - total));
    held += uint32_t(n);
    total += uint64_t(n);
    const auto levels = in.LastLevels();
    m_levels[0] = levels[0];
    m_levels[1] = levels[1];
    // Encodes every whole chunk, then moves the leftover bytes to the front for the next read.
    while (held >= chunk && encode(chunk)) {
      held -= chunk;
      std::memmove(work.data(), work.data() + chunk, held);
    }
    if (result != MIVU_OK) {
      PLYM_TRACE0(TraceModule::RecordFiles, "Abort CRecorder::RecordThreadFunc main loop\n");
      break;
    }
    m_nSeconds = int(total / bytesPerSecond);
    if (limit && total >= limit) break;
    // Free space is checked once per second of audio, every 176400 bytes at 44100 Hz stereo,
    // starting with the first read.
    if (total >= nextSpaceCheck) {
      nextSpaceCheck = total + bytesPerSecond;
      const uint64_t space = freeSpace ? freeSpace(dir) : FileSystemFreeBytes(dir);
      if (space < kReserveBytes) {
        diskFull = true;
        break;
      }
    }
  }
  // The rest that does not fill a chunk belongs to the recording too.
  if (result == MIVU_OK && held > 0) encode(held);
  // Taken before CloseStream, so only encoder failures during recording count here; device
  // failures already carry their own text in `failure`.
  const bool writeFailed = result != MIVU_OK && failure.empty();
  if (int status = encoder->CloseStream(); status != MIVU_OK && result == MIVU_OK) result = status;
  encoder->DeInitEncoder();
  in.CloseStream();
  // Counts only bytes the encoder accepted: 1764000 bytes at 176400 per second is 10.0 seconds.
  m_recordedSeconds = double(encoded) / double(bytesPerSecond);

  const std::string file = OutputFile();
  // A frame cut by the failed write would make the whole file unreadable to strict decoders.
  if (writeFailed && request.encoderId == ENCODER_FLAC_DLL && !SalvageFlacFile(file))
    PLYM_TRACE0(TraceModule::RecordFiles, "CRecorder: %s could not be repaired\n", file.c_str());
  if (writeFailed) failure = FormatString(3604, file.c_str());
  else if (diskFull) failure = FormatString(3603, file.c_str());
  else if (result != MIVU_OK && failure.empty()) failure = FormatString(3604, file.c_str());
  PLYM_TRACE_EXIT(TraceModule::RecordFiles, "CRecorder::RecordThreadFunc() = %d, %.1f s\n", result,
                  m_recordedSeconds.load());
  // A stop for lack of space ends a good file, but shorter than asked: not a success.
  Finish(diskFull && result == MIVU_OK ? MIVU_FILEWRITE_ERROR : result, failure);
}
