/*
 * Wraps a CWmaDecoder behind ISndStream. OpenStream creates and opens the decoder, reads the
 * format record it fills in, and accepts only 16-bit audio with nonzero channels and sample rate.
 * Read offers the caller's buffer to the decoder and waits for the decoded data. Destroy shuts the
 * decoder down; it runs before each open, on every failed open and in the destructor.
 */
#include "streams/ISndStreamWMA.h"

#include <cstring>

#include "streams/WmaDecoder.h"

ISndStreamWMA::ISndStreamWMA() { m_strFileExt = "wma"; }

ISndStreamWMA::~ISndStreamWMA() { Destroy(); }

void ISndStreamWMA::Destroy() {
  if (!m_decoder) return;
  m_decoder->Shutdown();
  m_decoder->Release();
  m_decoder = nullptr;
}

bool ISndStreamWMA::OpenStream(const std::string& fileName) {
  Destroy();
  m_strFileName = fileName;
  m_dwBufferSize = 0x40000;
  m_decoder = new CWmaDecoder;
  uint8_t record[1024] = {};
  if (m_decoder->Open(fileName, record, sizeof record) != 0) {
    Destroy();
    return false;
  }
  WMAudioWaveFormat format;
  // The decoder fills a plain byte record, and its leading bytes are copied into the format
  // structure.
  std::memcpy(&format, record, sizeof format);
  if (format.nChannels == 0 || format.nSamplesPerSec == 0 || format.wBitsPerSample != 16) {
    Destroy();
    return false;
  }
  m_nChannels = format.nChannels;
  m_nSampleRate = int(format.nSamplesPerSec);
  SetBitRate(m_decoder->BitRate());
  return true;
}

bool ISndStreamWMA::CloseStream() {
  if (m_decoder) m_decoder->Stop();
  return true;
}

long ISndStreamWMA::Seek(long position, int kind) {
  long ms = 0;
  // Percent is scaled against the total time: with 200000 ms in all and position 25, ms = 200000 ×
  // 25 × 0.01 = 50000. A negative result goes to the decoder as 0 but is returned as computed.
  if (kind == kSeekPercent) ms = long(double(GetTotalTime()) * double(position) * 0.01);
  else if (kind == kSeekMilliseconds) ms = position;
  if (m_decoder) m_decoder->Seek(uint32_t(ms < 0 ? 0 : ms));
  return ms;
}

long ISndStreamWMA::Read(uint8_t* buffer, uint32_t bytes) {
  if (!m_decoder) return 0;
  m_decoder->OfferBuffer(buffer, bytes);
  int64_t duration = m_decoder->DurationMs();
  m_nPercent = duration > 0 ? int(m_decoder->SampleTime() * 100 / duration) : 0;
  return m_decoder->WaitForData();
}

int64_t ISndStreamWMA::GetTotalTime() { return m_decoder ? m_decoder->DurationMs() : 0; }
int64_t ISndStreamWMA::GetCurrentTime() { return m_decoder ? m_decoder->SampleTime() : 0; }
