/*
 * Sets the BladeEnc library name and identity, loads settings, then probes its version.
 */
#include "encoders/DLLEncoder.h"

CEncoderBladeDll::CEncoderBladeDll() {
  m_strDllName = "BladeEnc.so";
  strExtention = "mp3";
  m_strEncoderName = "Blade MP3 Encoder ";
  m_nEncoderID = ENCODER_BLADE_DLL;
  LoadSettings();
  ProbeVersion();
}
