// Moves one track's audio from the CD library to an encoder, through the asynchronous encoder.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/Config.h"
#include "core/Language.h"
#include "core/Trace.h"
#include "disc/DreloLibrary.h"
#include "encoders/Encode.h"
#include "pipeline/AsyncEncoder.h"
#include "pipeline/CheckOverwrite.h"
#include "pipeline/FileNaming.h"
#include "pipeline/RipJob.h"

namespace {
constexpr uint32_t kFifoSlots = 256;

// The status line of a track the disc could not deliver, with the library's reason.
std::string ReadFailureText(CDreloLibrary& lib, int32_t startSector) {
  const std::string why = lib.LastError();
  return "Reading the disc failed" + (why.empty() ? " (track start sector " + std::to_string(startSector) + ")" : ": " + why);
}
}  // namespace

int CRipJob::RipToEncoder(int encoderId, bool tempWav, bool& skipAll) {
  CTrackTask& t = m_current;
  CDreloLibrary& lib = *m_library;
  m_signals.percent = 0;
  m_signals.jitterErrors = 0;
  t.m_nPeakValue = 0;
  // Shared with the encoder thread: a hung encoder must stay alive until its call returns.
  std::shared_ptr<CEncoder> encoder = CreateEncoderObject(encoderId);
  if (!encoder) return 2;

  std::string baseName = FileNameOf(StripExtension(t.m_strOutFile));
  if (encoder->InitEncoder(&t) != MIVU_OK) return 2;

  std::string target;
  if (tempWav) {
    t.m_strFile = Config().GetTempDir() + baseName + ".wav";
    target = StripExtension(t.m_strFile);
  } else {
    if (CheckOverwrite(t.m_strOutFile, true, m_overwriteAll, skipAll) != 0) return 2;
    target = StripExtension(t.m_strOutFile);
  }

  m_signals.restartEstimator = true;
  if (encoder->OpenStream(target, 44100, 2) != MIVU_OK) return 2;

  m_statusFile = std::make_unique<CRipStatusFile>();
  m_statusFile->Open(t.m_dwCddbId);
  m_statusFile->ClearTrack(t.m_nTrackNumber);
  m_statusFile->SelectTrack(t.m_nTrackNumber);
  m_statusFile->WriteInformation(FormatString(3063, LocalTimeText().c_str(), t.m_strFile.c_str()));
  auto start = std::chrono::steady_clock::now();

  int64_t total = 0;
  bool encodeFailed = false;
  std::string readError;  // set when the disc could not be read: the track fails
  int32_t bufferBytes = 0;
  if (lib.BeginRead(t.m_nStartSector, t.m_nEndSector, bufferBytes) != DR_OK || bufferBytes <= 0) {
    readError = ReadFailureText(lib, t.m_nStartSector);
  } else {
    const uint32_t k = encoder->GetInBufferSize();
    CAsyncEncoder async([encoder](int16_t* s, uint32_t n) { return encoder->EncodeChunk(s, n); }, m_signals.abort,
                        k, kFifoSlots);
    std::vector<int16_t> buffer((size_t(bufferBytes) + 2 * k) / 2 + 1);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer.data());
    int32_t leftover = 0;
    int32_t got = bufferBytes;
    int32_t status = lib.ReadChunk(bytes, got, &m_signals.libraryAbort);
    while (status != DR_READ_DONE && !m_signals.abort) {
      uint32_t pending = uint32_t(leftover + (status == DR_READ_ERROR ? 0 : got)) / 2;
      if (status == DR_READ_JITTER) {
        int32_t first = 0, last = 0;
        lib.LastJitterRange(first, last);
        m_statusFile->WriteJitter(first, last, t.m_nStartSector);
      }
      if (status == DR_READ_ERROR) {
        readError = ReadFailureText(lib, t.m_nStartSector);
        break;
      }
      m_signals.percent = lib.ReadProgress();
      m_signals.jitterPosition = lib.JitterGauge();
      m_signals.jitterErrors = lib.JitterErrorCount();
      t.m_nPeakValue = lib.PeakLevel();
      if (m_callbacks.chunkRead) m_callbacks.chunkRead(m_signals.percent);
      int16_t* at = buffer.data();
      while (pending >= k) {
        total += k;
        if (async.Write(at, k) != 0) {
          encodeFailed = true;
          break;
        }
        at += k;
        pending -= k;
      }
      if (encodeFailed) break;
      if (pending > 0) std::memmove(buffer.data(), at, pending * 2);
      leftover = int32_t(pending * 2);
      got = bufferBytes;
      status = lib.ReadChunk(bytes + leftover, got, &m_signals.libraryAbort);
    }
    if (!encodeFailed && readError.empty() && leftover > 0 && !m_signals.abort) {
      total += leftover / 2;
      if (async.Write(buffer.data(), uint32_t(leftover / 2)) != 0) encodeFailed = true;
    }
    if (encodeFailed) {
      lib.EndRead();
      return 1;  // the encoder object closes its file when it goes; the job removes the output
    }
    // A failure of the last chunks, or an encoder that never finishes, fails the track too
    // rather than passing an incomplete file as done.
    bool drained = async.WaitForFinished();
    lib.EndRead();
    if (!drained) return 1;
    if (async.LastResult() != 0) encodeFailed = true;
  }

  t.m_nLengthInMs = int32_t(double(total) * 0.011337868480725623);
  long elapsed = long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
  if (m_signals.abort)
    m_statusFile->WriteAbort(FormatString(3064, LocalTimeText().c_str()));
  else if (!readError.empty())
    m_statusFile->WriteAbort(readError);
  else if (!encodeFailed)
    m_statusFile->WriteCompletion(FormatString(3065, DurationText(elapsed).c_str()));
  if (encoder->CloseStream() != MIVU_OK) encodeFailed = true;
  encoder->DeInitEncoder();
  if (m_signals.abort || encodeFailed) return 1;
  if (!readError.empty()) {
    m_failure = readError;
    return kStepTrackFailed;
  }
  return 0;
}
