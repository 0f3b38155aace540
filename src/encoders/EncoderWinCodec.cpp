/*
 * Encodes through a codec-manager conversion. OpenStream sets up the conversion for the driver and
 * format named in strUser1 and strUser2, creates the output with room for an ID3v2 tag, and sizes
 * both buffers. EncodeChunk converts each block and writes whatever bytes come out. CloseStream
 * flushes the conversion until it yields nothing and then closes the file. The MP3 subclass fixes
 * the format tag and defaults, and it reads the bit rate and mode from the format text.
 */
#include "encoders/EncoderWinCodec.h"

#include <cstdlib>
#include <new>

#include "core/Language.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "encoders/TagSpace.h"

CEncoderWinCodecMP3::CEncoderWinCodecMP3() : CEncoderWinCodec(kWaveFormatMpegLayer3) {
  m_strEncoderName = "System MP3 Codec";
  m_strDllName = "WindowsCodec";
  strExtention = "mp3";
  m_nEncoderID = ENCODER_WINCODEC_MP3;
  m_bChunkSupport = true;
  bOnTheFlyEncoding = true;
  m_bId3V1Support = m_bId3V2Support = true;
  m_bRiffWavSupport = true;
  // The drivers here are FFmpeg's MP3 encoders: any whose description names MP3, at 128 kbit/s.
  strUser1 = "MP3";
  strUser2 = "128 kBit/s, 44.100 kHz, Stereo";
  LoadSettings();
}

void CEncoderWinCodecMP3::LoadSettings() {
  CEncoder::LoadSettings();
  // A text shorter than two characters leaves the loaded bit rate and mode unchanged; from "128
  // kBit/s, 44.100 kHz, Stereo", atoi gives 128 and nMode becomes 0.
  if (strUser2.size() > 1) {
    nBitRate = std::atoi(strUser2.c_str());
    nMode = strUser2.find("Mono") != std::string::npos ? 3 : 0;
  }
}

int CEncoderWinCodec::OpenStream(const std::string& strFileName, int nRate, int nChannels) {
  PLYM_TRACE_ENTRY(TraceModule::EncoderWinCodec, "CEncoderWinCodec::OpenStream(%s, %d, %d)\n", strFileName.c_str(),
                   nRate, nChannels);
  m_nInputChannels = nChannels;
  if (m_conversion.InitStream(strUser1, strUser2, m_nFormatTag, nRate, nChannels, nUser1 == 1) != 0) {
    m_strLastError = "no codec \"" + strUser1 + "\" with a format \"" + strUser2 + "\" for " + std::to_string(nRate) +
                     " Hz, " + std::to_string(nChannels) + " channel(s)";
    return MIVU_FILEOPEN_ERROR;
  }
  // This is set before the file exists, but CloseStream flushes only when the file is open as
  // well.
  m_bStreamOpen = true;
  const std::string fileName = strFileName + "." + strExtention;
  m_fpOut = CreateFileWithTagSpace(fileName, m_nReservedTagBytes);
  if (!m_fpOut) {
    plym::UI().ShowMessage(FormatString(3137, fileName.c_str()), plym::MessageKind::Error);
    return MIVU_ERROR;
  }
  m_dwOutBufferSize = CAcmConversion::kOutputBytes;
  m_pOutBuffer.reset(new (std::nothrow) uint8_t[m_dwOutBufferSize]);
  if (!m_pOutBuffer) return MIVU_OUTOFMEMORY;
  m_dwInBufferSize = 4608;
  return InitInputStream();
}

int CEncoderWinCodec::WriteOutput(uint32_t bytes) {
  return bytes && fwrite(m_pOutBuffer.get(), 1, bytes, m_fpOut) != bytes ? MIVU_FILEWRITE_ERROR : MIVU_OK;
}

int CEncoderWinCodec::EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) {
  if (!m_bStreamOpen || !m_fpOut) return MIVU_ERROR;
  const uint32_t n = ProcessInput(pbsInSamples, dwNumSamples);
  uint32_t produced = 0;
  // The bytes produced are written even when the conversion fails, and the failure is returned
  // afterwards.
  const int failed = m_conversion.Convert(m_pInBuffer.get(), n, m_pOutBuffer.get(), produced, false);
  if (int status = WriteOutput(produced); status != MIVU_OK) return status;
  return failed ? MIVU_ERROR : MIVU_OK;
}

int CEncoderWinCodec::CloseStream() {
  int status = MIVU_OK;
  if (m_bStreamOpen && m_fpOut) {
    // produced starts at 1 only so the loop is entered; the final calls repeat until one yields no
    // bytes or something fails.
    for (uint32_t produced = 1; produced > 0 && status == MIVU_OK;) {
      if (m_conversion.Convert(nullptr, 0, m_pOutBuffer.get(), produced, true) != 0) status = MIVU_ERROR;
      if (status == MIVU_OK) status = WriteOutput(produced);
    }
  }
  m_bStreamOpen = false;
  // The file is always closed, but a close error is reported only when nothing failed before it.
  if (m_fpOut && fclose(m_fpOut) != 0 && status == MIVU_OK) status = MIVU_FILEWRITE_ERROR;
  m_fpOut = nullptr;
  return status;
}
