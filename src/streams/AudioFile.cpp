/*
 * Wraps one libsndfile handle that reads any format libsndfile decodes as 16-bit samples, or
 * writes a new 16-bit PCM WAV file. Each open first closes the previous handle. ReadSamples and
 * WriteSamples take byte counts and halve them into sample counts.
 */
#include "streams/AudioFile.h"

#include "core/Trace.h"
#include "streams/ISndStreamWAV.h"

bool CAudioFile::OpenForRead(const std::string& fileName) {
  Close();
  SF_INFO info{};
  m_file = sf_open(fileName.c_str(), SFM_READ, &info);
  if (!m_file) {
    PLYM_TRACE0(TraceModule::AudioFile, "CAudioFile::OpenForRead(%s) failed\n", fileName.c_str());
    return false;
  }
  m_nSampleRate = info.samplerate;
  m_nChannels = info.channels;
  m_nBitsPerSample = SndFileBitsPerSample(info.format);
  // This counts interleaved samples over all channels: 1000 stereo frames give 2000.
  m_nSamplesLeft = int64_t(info.frames) * info.channels;
  return true;
}

bool CAudioFile::OpenForWrite(const std::string& fileName, int sampleRate, int channels) {
  Close();
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;  // 0x10002
  info.sections = 1;
  m_file = sf_open(fileName.c_str(), SFM_WRITE, &info);
  if (!m_file) {
    PLYM_TRACE0(TraceModule::AudioFile, "CAudioFile::OpenForWrite(%s) failed\n", fileName.c_str());
    return false;
  }
  m_nSampleRate = sampleRate;
  m_nChannels = channels;
  m_nBitsPerSample = 16;
  m_nSamplesLeft = 0;
  return true;
}

long CAudioFile::ReadSamples(int16_t* buffer, long bytes) {
  if (!m_file) return 0;
  // Bytes are halved into samples, so an odd trailing byte is neither read nor counted.
  sf_count_t got = sf_read_short(m_file, buffer, bytes / 2);
  if (got <= 0) return 0;
  m_nSamplesLeft -= got;
  return long(got * 2);
}

bool CAudioFile::WriteSamples(const int16_t* buffer, long bytes) {
  if (!m_file) return false;
  return sf_write_short(m_file, buffer, bytes / 2) == bytes / 2;
}

bool CAudioFile::Close() {
  // A written file's header is completed here; a full disk shows up as a failed close.
  const bool ok = !m_file || sf_close(m_file) == 0;
  m_file = nullptr;
  return ok;
}
