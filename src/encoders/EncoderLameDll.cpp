/*
 * Sets up the Lame MP3 encoder of lame_enc.so. The constructor fills in the library name and
 * default settings. FillConfig turns the stored settings into the library's LAME record for one
 * input rate, unpacking the packed bCRC field into preset, VBR method, VBR quality and the CRC
 * flag.
 */
#include "encoders/DLLEncoder.h"

CEncoderLameDll::CEncoderLameDll() {
  m_strDllName = "lame_enc.so";
  strExtention = "mp3";
  m_strEncoderName = "Lame MP3 Encoder ";
  m_nEncoderID = ENCODER_LAME_DLL;
  // VBR-New, VBR 2, preset "fast standard", no CRC.
  bCRC = 0x32700;
  LoadSettings();
  ProbeVersion();
}

void CEncoderLameDll::FillConfig(int nRate) {
  m_beConfig.dwConfig = BE_CONFIG_LAME;
  BE_CONFIG_FORM_LAME& c = m_beConfig.format.lame;
  c.dwStructVersion = BE_LAME_STRUCT_VERSION;
  c.dwStructSize = BE_CONFIG_SIZE;
  c.dwSampleRate = uint32_t(nRate);
  c.dwReSampleRate = uint32_t(nOutSampleRate);
  c.nMode = nMode;
  c.dwBitrate = uint32_t(nBitRate);
  c.dwMaxBitrate = uint32_t(nMaxBitRate);
  c.nPreset = (bCRC >> 8) & 15;
  c.dwMpegVersion = nRate >= 32000 ? BE_MPEG1 : BE_MPEG2;
  c.dwPsyModel = 0;
  c.dwEmphasis = 0;
  c.bPrivate = bPrivate;
  c.bCRC = bCRC & 1;
  c.bCopyright = bCopyRight;
  c.bOriginal = bOriginal;
  c.bWriteVBRHeader = 1;
  // bCRC bits 16..19 pick the VBR method, where 0 keeps a constant bit rate. For the default
  // 0x32700 this gives method 3, quality 2 and preset 7, with the CRC bit 0. Method 5 is ABR,
  // whose target comes from nUser1 in kbit/s, and the library's method number is one less.
  const int vbrMethod = (bCRC >> 16) & 15;
  if (vbrMethod != 0) {
    const bool abr = vbrMethod == 5;  // "VBR-ABR"
    c.bEnableVBR = 1;
    c.nVBRQuality = abr ? 0 : (bCRC >> 12) & 15;
    c.dwVbrAbr_bps = abr ? uint32_t(nUser1 & 0xFFFF) * 1000 : 0;
    c.nVbrMethod = vbrMethod - 1;
  }
}
