/*
 * Reads sound files through libsndfile as 16-bit interleaved samples and tracks delivered bytes
 * for a progress percentage. SndFileBitsPerSample maps libsndfile's subformat to a sample width,
 * which sets the bit rate and the total byte count here.
 */
#include "streams/ISndStreamWAV.h"

#include "core/Trace.h"

int SndFileBitsPerSample(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
      return 8;
    case SF_FORMAT_PCM_24:
      return 24;
    case SF_FORMAT_PCM_32:
      return 32;
    default:
      // Every other subformat, floating point included, counts as 16 bits.
      return 16;
  }
}

ISndStreamWAV::ISndStreamWAV() { m_strFileExt = "wav"; }

ISndStreamWAV::~ISndStreamWAV() {
  if (m_file) sf_close(m_file);
}

bool ISndStreamWAV::OpenStream(const std::string& fileName) {
  PLYM_TRACE_ENTRY(TraceModule::ISndStreamWav, "ISndStreamWAV::OpenStream(%s)\n", fileName.c_str());
  m_dwBufferSize = 12000;
  m_strFileName = fileName;
  if (m_file) CloseStream();
  SF_INFO info{};
  m_file = sf_open(fileName.c_str(), SFM_READ, &info);
  if (!m_file) {
    PLYM_TRACE0(TraceModule::ISndStreamWav, "ISndStreamWAV::OpenStream() failed: %s\n", sf_strerror(nullptr));
    return false;
  }
  m_nChannels = info.channels;
  m_nSampleRate = info.samplerate;
  int bits = SndFileBitsPerSample(info.format);
  // For example, 44100 Hz, 16 bits and 2 channels give 1411200 bits per second.
  SetBitRate(info.samplerate * bits * info.channels);
  m_frames = info.frames;
  // The frame count comes from seeking to the end, with the header's count used when that seek
  // fails. The position is then set back to the start.
  sf_count_t frames = sf_seek(m_file, 0, SEEK_END);
  if (frames < 0) frames = m_frames;
  m_totalBytes = int64_t(frames) * (bits / 8) * info.channels;
  m_bytesDelivered = 0;
  sf_seek(m_file, 0, SEEK_SET);
  m_nPercent = 0;
  return true;
}

bool ISndStreamWAV::CloseStream() {
  // The handle is cleared only when the close succeeds, and the result tells whether it is gone.
  if (m_file && sf_close(m_file) == 0) m_file = nullptr;
  return m_file == nullptr;
}

long ISndStreamWAV::Read(uint8_t* buffer, uint32_t bytes) {
  if (!m_file) return -1;
  sf_count_t got = sf_read_short(m_file, reinterpret_cast<short*>(buffer), bytes / 2);
  // Counts what was delivered, not what was asked for, so the end of the file reads 100.
  if (got > 0) m_bytesDelivered += got * 2;
  m_nPercent = m_totalBytes > 0 ? int(m_bytesDelivered * 100 / m_totalBytes) : 0;
  return got > 0 ? long(got * 2) : 0;
}

int64_t ISndStreamWAV::GetTotalTime() {
  if (m_nSampleRate <= 0) return 0;
  // Whole seconds only: 100000 frames at 44100 Hz give 2 seconds, which is 2000 ms.
  return int64_t(m_frames / m_nSampleRate) * 1000;
}

int64_t ISndStreamWAV::GetCurrentTime() {
  if (m_nSampleRate <= 0 || !m_file) return 0;
  sf_count_t pos = sf_seek(m_file, 0, SEEK_CUR);
  // The current position is also truncated to whole seconds before it is turned into milliseconds.
  return pos < 0 ? 0 : int64_t(pos / m_nSampleRate) * 1000;
}
