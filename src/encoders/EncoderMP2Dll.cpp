/*
 * Registers the MP2 encoder: library name, extension and ID.
 */
#include "encoders/DLLEncoder.h"

CEncoderMP2Dll::CEncoderMP2Dll() {
  m_strDllName = "MP2Enc.so";
  strExtention = "mp2";
  m_strEncoderName = "Internal MP2 Encoder ";
  m_nEncoderID = ENCODER_MP2_DLL;
  LoadSettings();
  ProbeVersion();
}
