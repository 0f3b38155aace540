// Encodes the current task's WAV file with the task's encoder.
#include <strings.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Config.h"
#include "core/Language.h"
#include "core/UserInterface.h"
#include "encoders/Encode.h"
#include "pipeline/CheckOverwrite.h"
#include "pipeline/FileNaming.h"
#include "pipeline/ID3Tag.h"
#include "pipeline/Normalize.h"
#include "pipeline/RipJob.h"
#include "streams/ISndStream.h"

int CRipJob::WavToMpeg(int& sampleRate, int& channels, bool writeId3V2, bool& skipAll) {
  CTrackTask& t = m_current;
  std::unique_ptr<CEncoder> encoder = CreateEncoderObject(t.m_nEncoderId);
  if (!encoder) return MIVU_ERROR;
  encoder->SetNormFactor(t.m_dNormFactor);
  encoder->SetAbortFlag(&m_signals.abortRequested);
  auto start = std::chrono::steady_clock::now();
  int status = MIVU_OK;

  if (!encoder->GetChunkSupport()) {
    if ((status = encoder->InitEncoder(&t)) != MIVU_OK) return status;
    std::string input = t.m_strFile;
    bool normalized = false;
    if (t.m_dNormFactor != 1.0) {
      SetJobStep(kStepNormalizing);
      if (NormWav(StripExtension(t.m_strFile), false, t.m_dNormFactor, m_signals) == 0) {
        input = StripExtension(t.m_strFile) + ".nrm.wav";
        normalized = true;
      }
      SetJobStep(kStepConverting);
    }
    if (CheckOverwrite(t.m_strOutFile, true, m_overwriteAll, skipAll) != 0) {
      status = MIVU_FILEOPEN_ERROR;
    } else {
      status = encoder->DosEncode(input, t.m_strOutFile, FileNameOf(StripExtension(t.m_strOutFile)), t.m_strOutputDir,
                                  &m_signals.percent, &m_signals.abortRequested);
    }
    if (normalized) std::remove(input.c_str());
    if (status != MIVU_OK && !m_signals.abort) WriteEncoderError(*encoder);
    if (m_signals.abort) std::remove(t.m_strOutFile.c_str());
    encoder->DeInitEncoder();
    return status;
  }

  std::unique_ptr<ISndStream> reader = CreateSndStream(t.m_strFile);
  if ((status = encoder->InitEncoder(&t)) != MIVU_OK) return status;
  if (strcasecmp(t.m_strOutFile.c_str(), t.m_strFile.c_str()) == 0) {
    char text[2048];
    std::snprintf(text, sizeof text, GetString(3204).c_str(), t.m_strFile.c_str(), t.m_strOutFile.c_str());
    plym::UI().ShowMessage(text, plym::MessageKind::Error);
    encoder->DeInitEncoder();
    return MIVU_ERROR;
  }
  if (!reader || !reader->OpenStream(t.m_strFile)) {
    plym::UI().ShowMessage(GetString(3097) + "\r\n" + t.m_strFile, plym::MessageKind::Error);
    encoder->DeInitEncoder();
    return MIVU_ERROR;
  }
  if (CheckOverwrite(t.m_strOutFile, true, m_overwriteAll, skipAll) != 0) {
    encoder->DeInitEncoder();
    return MIVU_FILEOPEN_ERROR;
  }
  sampleRate = reader->m_nSampleRate;
  channels = reader->m_nChannels;
  if (Config().ID3Version > 1 && writeId3V2) encoder->SetReservedTagBytes(2048);
  if ((status = encoder->OpenStream(StripExtension(t.m_strOutFile), sampleRate, channels)) != MIVU_OK) {
    encoder->DeInitEncoder();
    return status;
  }

  const uint32_t chunkBytes = encoder->GetInBufferSize() * 2;
  const uint32_t readBytes = reader->m_dwBufferSize;
  std::vector<int16_t> buffer((chunkBytes + readBytes) / 2 + 1);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  uint32_t held = 0;
  bool ended = false;
  while (status == MIVU_OK && !m_signals.abort && !ended) {
    long got = reader->Read(bytes + held, readBytes);
    if (got <= 0) {
      ended = true;
    } else {
      held += uint32_t(got);
    }
    // At the end the rest goes in pieces of at most one chunk.
    while (status == MIVU_OK && held > 0 && (held >= chunkBytes || ended)) {
      uint32_t piece = std::min(held, chunkBytes) & ~1u;
      if (piece == 0) break;
      status = encoder->EncodeChunk(buffer.data(), piece / 2);
      std::memmove(bytes, bytes + piece, held - piece);
      held -= piece;
      m_signals.percent = reader->m_nPercent;
    }
  }
  t.m_nLengthInMs = int32_t(reader->GetTotalTime());
  reader->CloseStream();
  int closeStatus = encoder->CloseStream();
  if (status == MIVU_OK) status = closeStatus;
  if (status != MIVU_OK && !m_signals.abort) WriteEncoderError(*encoder);
  if (status == MIVU_OK && (encoder->GetId3V1Support() || encoder->GetId3V2Support()))
    CID3Tag::CopyTags(t.m_strFile, t.m_strOutFile);
  encoder->DeInitEncoder();
  if (m_signals.abort) std::remove(t.m_strOutFile.c_str());
  if (t.m_bRip && m_statusFile) {
    long elapsed =
        long(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count());
    if (m_signals.abort)
      m_statusFile->WriteAbort(FormatString(3193, LocalTimeText().c_str()));
    else
      m_statusFile->WriteCompletion(FormatString(3194, DurationText(elapsed).c_str()));
  }
  return m_signals.abort && status == MIVU_OK ? MIVU_ERROR : status;
}
