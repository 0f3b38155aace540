/*
 * The base of all encoders. It keeps the settings in one ini section per encoder ID, names the
 * task's output file, and holds the input conditioning that chunk encoders share. OpenStream sets
 * the rates, channel count and mix flags, and InitInputStream then sizes the buffers and the
 * resampler. Each chunk goes through ProcessInput (downmix or upmix, rate change, Scale) into
 * m_pInBuffer, and DrainInput empties the resampler after the last chunk.
 */
#include "encoders/Encode.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/Config.h"
#include "core/Paths.h"
#include "core/Trace.h"
#include "encoders/Resampler.h"

CEncoder::CEncoder() = default;

// The base destructor runs only the base bodies; derived overrides are not called from it.
CEncoder::~CEncoder() {
  BaseCloseStream();
  BaseDeInitEncoder();
}

std::string CEncoder::GetSettingsSection() const {
  char section[32];
  // Example: ID 0 gives "EncoderSetting_00", ID -1 gives "EncoderSetting_-1".
  snprintf(section, sizeof section, "EncoderSetting_%02d", m_nEncoderID);
  return section;
}

namespace {
// The current value is the default, and any non-zero stored number reads as true.
void LoadBool(const CIniFile& ini, const std::string& section, const char* key, bool& value) {
  value = ini.GetValue(section, key, value ? 1 : 0) != 0;
}
}  // namespace

void CEncoder::LoadSettings() {
  const CIniFile& ini = Config().Ini();
  const std::string s = GetSettingsSection();
  // Each current value is the default, so a missing key keeps the constructor's or derived class's
  // value.
  nMode = ini.GetValue(s, "nMode", nMode);
  nBitRate = ini.GetValue(s, "nBitRate", nBitRate);
  nMaxBitRate = ini.GetValue(s, "nMaxBitRate", nMaxBitRate);
  nMinBitRate = ini.GetValue(s, "nMinBitRate", nMinBitRate);
  nVersion = ini.GetValue(s, "nVersion", nVersion);
  LoadBool(ini, s, "bOnTheFlyEncoding", bOnTheFlyEncoding);
  bPrivate = ini.GetValue(s, "bPrivate", bPrivate);
  bCRC = ini.GetValue(s, "bCRC", bCRC);
  bCopyRight = ini.GetValue(s, "bCopyRight", bCopyRight);
  bOriginal = ini.GetValue(s, "bOriginal", bOriginal);
  strUser1 = ini.GetValue(s, "strUser1", strUser1);
  strUser2 = ini.GetValue(s, "strUser2", strUser2);
  nUser1 = ini.GetValue(s, "nUser1", nUser1);
  nUser2 = ini.GetValue(s, "nUser2", nUser2);
  nSampleRate = ini.GetValue(s, "nSampleRate", nSampleRate);
  strExtention = ini.GetValue(s, "strExtention", strExtention);
  nOutSampleRate = ini.GetValue(s, "nOutSampleRate", nOutSampleRate);
}

void CEncoder::SaveSettings() {
  CIniFile& ini = Config().Ini();
  const std::string s = GetSettingsSection();
  ini.SetValue(s, "nMode", nMode);
  ini.SetValue(s, "nBitRate", nBitRate);
  ini.SetValue(s, "nMaxBitRate", nMaxBitRate);
  ini.SetValue(s, "nMinBitRate", nMinBitRate);
  ini.SetValue(s, "nVersion", nVersion);
  ini.SetValue(s, "bOnTheFlyEncoding", bOnTheFlyEncoding ? 1 : 0);
  ini.SetValue(s, "bPrivate", bPrivate);
  ini.SetValue(s, "bCRC", bCRC);
  ini.SetValue(s, "bCopyRight", bCopyRight);
  ini.SetValue(s, "bOriginal", bOriginal);
  ini.SetValue(s, "strUser1", strUser1);
  ini.SetValue(s, "strUser2", strUser2);
  ini.SetValue(s, "nUser1", nUser1);
  ini.SetValue(s, "nUser2", nUser2);
  ini.SetValue(s, "nSampleRate", nSampleRate);
  ini.SetValue(s, "nOutSampleRate", nOutSampleRate);
  ini.SetValue(s, "strExtention", strExtention);
}

int CEncoder::InitEncoder(CEncoderTask* pTask) {
  m_pTask = pTask;
  if (pTask) {
    // m_strFile is used when set, else m_strOutFile; a set output directory, given a trailing
    // slash, replaces the file's own directory.
    const std::string& file = pTask->m_strFile.empty() ? pTask->m_strOutFile : pTask->m_strFile;
    plym::PathParts parts = plym::SplitPath(file);
    std::string dir = pTask->m_strOutputDir.empty() ? parts.dir : plym::WithTrailingSlash(pTask->m_strOutputDir);
    pTask->m_strOutFile = dir + parts.stem + "." + strExtention;
  }
  return MIVU_OK;
}

// The base class runs no external program, so it always fails.
int CEncoder::DosEncode(const std::string&, const std::string&, const std::string&, const std::string&,
                        std::atomic<int>*, const std::atomic<bool>*) {
  return MIVU_ERROR;
}

int CEncoder::InitInputStream() {
  // At least one value is allocated when the size is still 0.
  uint32_t size = m_dwInBufferSize ? m_dwInBufferSize : 1;
  m_pResampler.reset();
  m_pResampled.reset();
  m_dwResampledFrames = 0;
  // A resampler is made only when both rates are known and differ.
  if (m_nConvertFromRate > 0 && m_nConvertToRate > 0 && m_nConvertFromRate != m_nConvertToRate) {
    const uint32_t channels = uint32_t(ConditionedChannels());
    // The most values one call hands on after the channel change (a downmixing encoder has
    // doubled m_dwInBufferSize already).
    const uint32_t mixed = m_bDownMixToMono ? m_dwInBufferSize / 2 : m_dwInBufferSize;
    m_pResampler.reset(new (std::nothrow) CResampler);
    if (!m_pResampler) return MIVU_OUTOFMEMORY;
    if (!m_pResampler->Open(m_nConvertFromRate, m_nConvertToRate, int(channels))) {
      PLYM_TRACE0(TraceModule::Encode, "No rate converter for %d Hz to %d Hz %s\n", m_nConvertFromRate,
                  m_nConvertToRate, m_pResampler->Error().c_str());
      if (!m_pResampler->Error().empty()) m_strLastError = m_pResampler->Error();
      m_pResampler.reset();
      return MIVU_ERROR;
    }
    // Room for the output of one full chunk, and at least one frame. Example: 4608 stereo values
    // are 2304 input frames.
    m_dwResampledFrames = uint32_t(std::max<int64_t>(1, m_pResampler->OutFrames(mixed / channels)));
    m_pResampled.reset(new (std::nothrow) int16_t[m_dwResampledFrames * channels]);
    if (!m_pResampled) return MIVU_OUTOFMEMORY;
    // Scale writes the resampled values into m_pInBuffer, so it must hold them too.
    size = std::max(size, m_dwResampledFrames * channels);
  }
  m_pInBuffer.reset(new (std::nothrow) int16_t[size]);
  if (!m_pInBuffer) return MIVU_OUTOFMEMORY;
  // The halving comes after the allocation: the buffer keeps room for the upmixed values while the
  // caller is told half. Example: 2304 room, the caller passes 1152 mono values, the upmix gives
  // 2304.
  if (m_bUpMixToStereo) m_dwInBufferSize /= 2;
  return MIVU_OK;
}

int CEncoder::ConditionedChannels() const {
  if (m_bDownMixToMono) return 1;
  if (m_bUpMixToStereo) return 2;
  return m_nInputChannels == 1 ? 1 : 2;
}

uint32_t CEncoder::ProcessInput(int16_t* samples, uint32_t n) {
  // A caller passing more than it was told would write past m_pInBuffer.
  if (n > m_dwInBufferSize) n = m_dwInBufferSize;
  const int16_t* source = samples;
  if (m_bDownMixToMono) {
    // Each half is taken before adding, so the sum stays in 16 bits; written index i never passes
    // the read index 2i, so in place works.
    for (uint32_t i = 0; i < n / 2; ++i) samples[i] = int16_t(samples[2 * i + 1] / 2 + samples[2 * i] / 2);
    n /= 2;
  } else if (m_bUpMixToStereo) {
    for (uint32_t i = n; i-- > 0;) m_pInBuffer[2 * i] = m_pInBuffer[2 * i + 1] = samples[i];
    source = m_pInBuffer.get();
    n *= 2;
  }
  if (m_pResampler) {
    // Input the output has no room for waits in the converter: the output of one call never
    // exceeds what the encoder's library takes at once.
    const uint32_t channels = uint32_t(ConditionedChannels());
    const int got = m_pResampler->Convert(source, int(n / channels), m_pResampled.get(), int(m_dwResampledFrames));
    // A zero or negative result from the converter becomes 0 values.
    n = got > 0 ? uint32_t(got) * channels : 0;
    source = m_pResampled.get();
  }
  return Scale(source, n);
}

uint32_t CEncoder::DrainInput() {
  // Without a resampler no samples are held back.
  if (!m_pResampler || !m_pInBuffer) return 0;
  const int got = m_pResampler->Drain(m_pResampled.get(), int(m_dwResampledFrames));
  return got > 0 ? Scale(m_pResampled.get(), uint32_t(got) * uint32_t(ConditionedChannels())) : 0;
}

uint32_t CEncoder::Scale(const int16_t* source, uint32_t n) {
  int16_t* out = m_pInBuffer.get();
  if (m_dNormFactor != 1.0) {
    // The factor is meant to keep the peak in range, but extreme level settings can push a sample
    // past it: saturate instead of letting the 16-bit value wrap into a loud click.
    for (uint32_t i = 0; i < n; ++i)
      out[i] = int16_t(std::clamp(int(source[i] * m_dNormFactor + 0.5), -32768, 32767));
  } else if (source != out) {
    // With factor 1 and the samples already in m_pInBuffer there is nothing to copy.
    memcpy(out, source, n * sizeof(int16_t));
  }
  return n;
}

int CEncoder::BaseCloseStream() {
  if (m_fpOut) {
    fclose(m_fpOut);
    m_fpOut = nullptr;
  }
  return MIVU_OK;
}

// The file is closed first, then the buffers and the resampler are freed.
int CEncoder::BaseDeInitEncoder() {
  BaseCloseStream();
  m_pOutBuffer.reset();
  m_pInBuffer.reset();
  m_pResampler.reset();
  m_pResampled.reset();
  return MIVU_OK;
}
