// Moves one track's audio from the CD library to an encoder: the library's reads are handed to the
// encode session, which queues whole chunks for the encoder's own thread.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/Config.h"
#include "core/Language.h"
#include "disc/CDInfo.h"
#include "disc/DreloLibrary.h"
#include "encoders/Encode.h"
#include "pipeline/EncodeSession.h"
#include "pipeline/FileNaming.h"
#include "pipeline/AccurateRipCheck.h"
#include "pipeline/RipEncodeRun.h"
#include "pipeline/RipJob.h"

namespace {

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
  SetPeak(0);
  std::shared_ptr<CEncoder> encoder = CreateEncoderObject(encoderId);
  if (!encoder) return TrackProblem(MIVU_ERROR, FormatString(3400, encoderId));
  // An external program is ended by the abort, not waited for.
  encoder->SetAbortFlag(&m_signals.abortRequested);

  // The intermediate WAV is written for a copy of the task, into the job's own folder, so the
  // track's output names stay what they are.
  CTrackTask wavTask;
  if (tempWav) {
    wavTask = t;
    wavTask.m_strOutputDir = m_tempDir.Path();
    // Tracks read for the workers wait side by side: each under its own number.
    wavTask.m_strFile = m_readForWorkers ? m_tempDir.Path() + "track" + std::to_string(m_taskIndex + 1) + ".wav"
                                         : m_tempDir.Path() + FileNameOf(StripExtension(t.m_strOutFile)) + ".wav";
  }
  CTrackTask& target = tempWav ? wavTask : t;
  CEncodeSession::Options options;
  options.background = true;
  options.abort = &m_signals.abort;
  options.intermediate = tempWav;
  CEncodeSession session(encoder, target, options);
  if (session.Init() != MIVU_OK) return TrackProblem(2, session.Error());
  if (!tempWav)
    if (int refused = MayWrite(t.m_strOutFile, skipAll)) return refused;
  m_signals.restartEstimator = true;
  if (session.Open(44100, 2) != MIVU_OK) return TrackProblem(2, session.Error());
  // The workers encode from the WAV; the task's own name stays in the record, as when encoding
  // on the fly.
  if (tempWav && !m_readForWorkers) t.m_strFile = wavTask.m_strOutFile;

  m_statusFile = NewStatusFile(t.m_dwCddbId);
  m_statusFile->ClearTrack(t.m_nTrackNumber);
  m_statusFile->SelectTrack(t.m_nTrackNumber);
  m_statusFile->WriteInformation(FormatString(3063, LocalTimeText().c_str(), t.m_strFile.c_str()));
  auto start = std::chrono::steady_clock::now();

  bool encodeFailed = false;
  m_haveChecksums = m_tested = false;
  // Set when the disc could not be read: the track fails.
  std::string readError = Config().TestAndCopy ? TestRead() : std::string();
  CTrackChecksums checksums = BeginChecksums();
  std::shared_ptr<CTrackLoudness> loudness = BeginLoudness();
  int32_t bufferBytes = 0;
  if (!readError.empty() || m_signals.abort) {
    // nothing to copy: the test read failed or the job is cancelled
  } else if (lib.BeginRead(t.m_nStartSector, t.m_nEndSector, bufferBytes) != DR_OK || bufferBytes <= 0) {
    readError = ReadFailureText(lib, t.m_nStartSector);
  } else {
    std::vector<int16_t> buffer(size_t(bufferBytes) / 2 + 1);
    uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer.data());
    while (!m_signals.abort) {
      int32_t got = bufferBytes;
      int32_t status = lib.ReadChunk(bytes, got, &m_signals.libraryAbort);
      if (status == DR_READ_DONE) break;
      if (status == DR_READ_ERROR) {
        readError = ReadFailureText(lib, t.m_nStartSector);
        break;
      }
      if (status == DR_READ_JITTER) {
        int32_t first = 0, last = 0;
        lib.LastJitterRange(first, last);
        m_statusFile->WriteJitter(first, last, t.m_nStartSector);
      }
      m_signals.percent = lib.ReadProgress();
      m_signals.jitterPosition = lib.JitterGauge();
      m_signals.jitterErrors = lib.JitterErrorCount();
      SetPeak(lib.PeakLevel());
      if (m_callbacks.chunkRead) m_callbacks.chunkRead(m_signals.percent);
      checksums.Add(buffer.data(), size_t(got) / 4);
      if (loudness) loudness->Add(buffer.data(), size_t(got) / 4);
      if (session.Write(buffer.data(), uint32_t(got) / 2) != MIVU_OK) {
        encodeFailed = true;
        break;
      }
    }
    lib.EndRead();
    if (readError.empty() && !m_signals.abort) {
      m_checksums = checksums.Values();
      m_haveChecksums = true;
      m_loudness = std::move(loudness);
    }
  }
  const int finished = session.Finish();
  encodeFailed = encodeFailed || finished != MIVU_OK;

  t.m_nLengthInMs = int32_t(double(session.SamplesWritten()) * 0.011337868480725623);
  long elapsed = long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
  if (m_signals.abort)
    m_statusFile->WriteAbort(FormatString(3064, LocalTimeText().c_str()));
  else if (!readError.empty())
    m_statusFile->WriteAbort(readError);
  else if (!encodeFailed && !m_readForWorkers)  // else once the track is encoded
    m_statusFile->WriteCompletion(FormatString(3065, DurationText(elapsed).c_str()));
  if (m_readForWorkers && m_run) m_run->readStart = start;
  if (m_signals.abort) return 1;
  if (encodeFailed) return TrackProblem(1, session.Error());
  if (!readError.empty()) {
    if (m_reason.empty()) m_reason = readError;  // the status record has it already
    return kStepTrackFailed;
  }
  if (tempWav) {
    // Our own folder: the WAV takes its name there at once.
    if (!session.Commit(true)) return TrackProblem(1, session.Error());
    if (m_readForWorkers && m_run) m_run->wav = wavTask.m_strOutFile;
  } else {
    m_output = session.TakeOutput();
  }
  return 0;
}

std::shared_ptr<CTrackLoudness> CRipJob::BeginLoudness() const {
  if (!m_replayGain.enabled) return nullptr;
  auto loudness = std::make_shared<CTrackLoudness>(m_replayGain.truePeak);
  if (!loudness->Begin(44100, 2)) return nullptr;
  return loudness;
}

CTrackChecksums CRipJob::BeginChecksums() const {
  const CTrackTask& t = m_current;
  AccurateRipTrackPlace place;
  if (std::shared_ptr<const CDInfo> disc = m_tasks.Disc()) place = AccurateRipPlaceOf(*disc, t.m_nTrackNumber);
  CTrackChecksums checksums;
  BeginTrackChecksums(checksums, place, uint64_t(std::max(t.m_nEndSector - t.m_nStartSector + 1, 0)) * 588);
  return checksums;
}

std::string CRipJob::TestRead() {
  CTrackTask& t = m_current;
  CDreloLibrary& lib = *m_library;
  int32_t bufferBytes = 0;
  if (lib.BeginRead(t.m_nStartSector, t.m_nEndSector, bufferBytes) != DR_OK || bufferBytes <= 0)
    return ReadFailureText(lib, t.m_nStartSector);
  CTrackChecksums checksums = BeginChecksums();
  std::vector<int16_t> buffer(size_t(bufferBytes) / 2 + 1);
  std::string readError;
  while (!m_signals.abort) {
    int32_t got = bufferBytes;
    int32_t status = lib.ReadChunk(reinterpret_cast<uint8_t*>(buffer.data()), got, &m_signals.libraryAbort);
    if (status == DR_READ_DONE) break;
    if (status == DR_READ_ERROR) {
      readError = ReadFailureText(lib, t.m_nStartSector);
      break;
    }
    m_signals.percent = lib.ReadProgress();
    checksums.Add(buffer.data(), size_t(got) / 4);
  }
  lib.EndRead();
  if (readError.empty() && !m_signals.abort) {
    m_testCrc = checksums.Values().crc32;
    m_tested = true;
    m_signals.restartEstimator = true;
  }
  return readError;
}
