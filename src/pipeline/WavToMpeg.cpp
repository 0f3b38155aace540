// Encodes the current task's WAV file with the task's encoder, through the encode session.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "core/UserInterface.h"
#include "encoders/Encode.h"
#include "pipeline/EncodeSession.h"
#include "pipeline/FileNaming.h"
#include "pipeline/ID3Tag.h"
#include "pipeline/Normalize.h"
#include "pipeline/RipJob.h"
#include "streams/ISndStream.h"

int CRipJob::WavToMpeg(int& sampleRate, int& channels, bool writeId3V2, bool& skipAll) {
  CTrackTask& t = m_current;
  // The task's encoder id picks the encoder object; a null result ends the track with message 3400
  // before any session or file exists.
  std::shared_ptr<CEncoder> encoder = CreateEncoderObject(t.m_nEncoderId);
  if (!encoder) return TrackProblem(MIVU_ERROR, FormatString(3400, t.m_nEncoderId));
  // An external program is ended by the abort, not waited for.
  encoder->SetAbortFlag(&m_signals.abortRequested);
  CEncodeSession::Options options;
  options.normFactor = t.m_dNormFactor;
  options.abort = &m_signals.abort;
  // Room for an ID3v2 tag is kept ahead of the audio only when the configuration asks for a
  // version above 1, the caller wants ID3v2, and the encoder is fed in chunks.
  if (Config().ID3Version > 1 && writeId3V2 && encoder->GetChunkSupport()) options.reservedTagBytes = 2048;
  CEncodeSession session(encoder, t, options);
  auto start = std::chrono::steady_clock::now();
  // Init runs before the two paths split, so both an external program and an in-process encoder
  // report setup failures the same way.
  if (int status = session.Init(); status != MIVU_OK) return TrackProblem(status, session.Error());

  // Encoders without chunk support get a whole WAV file. All others are fed chunk by chunk from a
  // stream reader below.
  if (!encoder->GetChunkSupport()) {
    // An external program encodes a finished WAV file: a normalized copy goes into the job's own
    // folder, never beside the source.
    std::string input = t.m_strFile;
    // A copy is made only when the factor differs from 1.0. The temporary copy is removed after
    // encoding, whether or not encoding succeeded.
    if (t.m_dNormFactor != 1.0) {
      if (!EnsureTempDir()) return MIVU_ERROR;
      std::string copy = m_tempDir.Path() + "normalized.wav";
      SetJobStep(kStepNormalizing);
      if (NormWavFile(t.m_strFile, copy, t.m_dNormFactor, m_signals) != 0) {
        std::remove(copy.c_str());
        return TrackProblem(MIVU_ERROR, FormatString(3403, copy.c_str()));
      }
      input = copy;
      SetJobStep(kStepConverting);
    }
    // MayWrite returns 0 when the output may be written, and may set skipAll. A refusal skips
    // encoding but still removes the normalized copy.
    int status = MayWrite(t.m_strOutFile, skipAll);
    if (status == 0) {
      status = session.EncodeWavFile(input, &m_signals.percent, &m_signals.abortRequested);
      // The problem is logged but the status still goes back to the caller unchanged.
      if (status != MIVU_OK) TrackProblem(status, session.Error());
    }
    if (input != t.m_strFile) std::remove(input.c_str());
    // An abort that arrives after a successful encode leaves the output untaken.
    if (status == MIVU_OK && !m_signals.abort) m_output = session.TakeOutput();
    return status;
  }

  // Encoding over the file being read is refused with a message box and a track problem.
  if (plym::SameFile(t.m_strOutFile, t.m_strFile)) {
    const std::string text = FormatString(3204, t.m_strFile.c_str(), t.m_strOutFile.c_str());
    plym::UI().ShowMessage(text, plym::MessageKind::Error);
    return TrackProblem(MIVU_ERROR, text);
  }
  std::unique_ptr<ISndStream> reader = CreateSndStream(t.m_strFile);
  if (!reader || !reader->OpenStream(t.m_strFile)) {
    plym::UI().ShowMessage(GetString(3097) + "\r\n" + t.m_strFile, plym::MessageKind::Error);
    return TrackProblem(MIVU_ERROR, GetString(3097) + " " + t.m_strFile);
  }
  // A refusal returns its own code without logging a track problem.
  if (int refused = MayWrite(t.m_strOutFile, skipAll)) return refused;
  // The reader's rate and channels go back to the caller through the reference parameters and also
  // open the session.
  sampleRate = reader->m_nSampleRate;
  channels = reader->m_nChannels;
  int status = session.Open(sampleRate, channels);
  if (status != MIVU_OK) return TrackProblem(status, session.Error());
  // A conversion measures its loudness here; a rip measured it while it read the disc.
  CTrackLoudness loudness(m_replayGain.truePeak);
  // Only conversions with ReplayGain enabled measure here. Rips pass a null meter.
  const bool measure = !t.m_bRip && m_replayGain.enabled;
  status = EncodeFromStream(*reader, session, [&](int percent) { m_signals.percent = percent; },
                            measure ? &loudness : nullptr);
  // The track length comes from the reader after the encode, because the task only now has a
  // source file measured in time.
  t.m_nLengthInMs = int32_t(reader->GetTotalTime());
  reader->CloseStream();
  // Finish always runs, even after a failed encode. Its status counts only when encoding
  // succeeded, so the first error wins.
  if (int s = session.Finish(); status == MIVU_OK) status = s;
  if (status == MIVU_OK && (encoder->GetId3V1Support() || encoder->GetId3V2Support()))
    CID3Tag::CopyTags(t.m_strFile, session.WorkingFile());
  // A failed tag write is logged with status 0 and does not fail the track.
  if (LoudnessTags tags; status == MIVU_OK && measure && TrackLoudnessTags(loudness, t.m_dNormFactor, tags)) {
    std::string error;
    if (!WriteLoudnessTags(session.WorkingFile(), tags, &error)) TrackProblem(0, error);
  }
  // Status lines are written only for rips. The elapsed time is counted from before Init, so
  // session setup is included.
  if (t.m_bRip && m_statusFile) {
    long elapsed =
        long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
    if (m_signals.abort)
      m_statusFile->WriteAbort(FormatString(3193, LocalTimeText().c_str()));
    else if (status == MIVU_OK)
      m_statusFile->WriteCompletion(FormatString(3194, DurationText(elapsed).c_str()));
  }
  if (status != MIVU_OK) return TrackProblem(status, session.Error());
  // After a successful encode, an abort still returns an error and leaves the output untaken.
  if (m_signals.abort) return MIVU_ERROR;
  m_output = session.TakeOutput();
  return MIVU_OK;
}
