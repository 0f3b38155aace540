/*
 * Turns an encoder ID into a new encoder object, one class per known ID. An unknown ID, a failed
 * allocation, or the codec-manager MP3 encoder without an MP3 format all give an empty pointer, so
 * callers must test the result. Each object is created with non-throwing new and owned by the
 * caller through the returned pointer.
 */
#include <new>

#include "core/Trace.h"
#include "encoders/Encode.h"
#include "encoders/DLLEncoder.h"
#include "encoders/EncoderAlac.h"
#include "encoders/EncoderApeDll.h"
#include "encoders/EncoderDos.h"
#include "encoders/EncoderFaacDll.h"
#include "encoders/EncoderFlacDll.h"
#include "encoders/EncoderGogoDll.h"
#include "encoders/EncoderNttVqfDll.h"
#include "encoders/EncoderOpus.h"
#include "encoders/EncoderVorbisDll.h"
#include "encoders/EncoderWAV.h"
#include "encoders/EncoderWinCodec.h"
#include "encoders/EncoderWMA8Dll.h"

namespace {
// An allocation failure gives null, as for an unknown ID.
template <typename T>
std::unique_ptr<CEncoder> Make() {
  // T must be default-constructible and derive from CEncoder; the unique_ptr takes ownership of
  // whatever new returned.
  return std::unique_ptr<CEncoder>(new (std::nothrow) T);
}
}  // namespace

std::unique_ptr<CEncoder> CreateEncoderObject(int nEncoderID) {
  PLYM_TRACE_ENTRY(TraceModule::EncoderObjectFactory, "CreateEncoderObject(%d)\n", nEncoderID);
  std::unique_ptr<CEncoder> encoder;
  // A new encoder needs a case here as well as its entry in the name table; an ID without a case
  // reaches default and yields no object.
  switch (nEncoderID) {
    case ENCODER_WAV_FIXED:
      encoder = Make<CEncoderWAVFixed>();
      break;
    case ENCODER_LAME_DLL:
      encoder = Make<CEncoderLameDll>();
      break;
    case ENCODER_WINCODEC_MP3:
      // Only when the codec manager offers an MP3 format.
      if (AcmCodec().HasMp3Format()) encoder = Make<CEncoderWinCodecMP3>();
      break;
    case ENCODER_BLADE_DLL:
      encoder = Make<CEncoderBladeDll>();
      break;
    case ENCODER_MP2_DLL:
      encoder = Make<CEncoderMP2Dll>();
      break;
    case ENCODER_DOS:
      encoder = Make<CEncoderDos>();
      break;
    case ENCODER_DOS_VQF:
      encoder = Make<CEncoderDosVqf>();
      break;
    case ENCODER_DOS_AAC:
      encoder = Make<CEncoderDosAac>();
      break;
    case ENCODER_WMA8_DLL:
      encoder = Make<CEncoderWMA8Dll>();
      break;
    case ENCODER_DOS_PSYTEL:
      encoder = Make<CEncoderDosPsytel>();
      break;
    case ENCODER_DOS_XING:
      encoder = Make<CEncoderDosXing>();
      break;
    case ENCODER_DOS_MPP:
      encoder = Make<CEncoderDosMpp>();
      break;
    case ENCODER_WAV:
      encoder = Make<CEncoderWAV>();
      break;
    case ENCODER_GOGO_DLL:
      encoder = Make<CEncoderGogoDll>();
      break;
    case ENCODER_FAAC_DLL:
      encoder = Make<CEncoderFaacDll>();
      break;
    case ENCODER_VORBIS_DLL:
      encoder = Make<CEncoderVorbisDll>();
      break;
    case ENCODER_APE_DLL:
      encoder = Make<CEncoderApeDll>();
      break;
    case ENCODER_NTTVQF_DLL:
      encoder = Make<CEncoderNttVqfDll>();
      break;
    case ENCODER_FLAC_DLL:
      encoder = Make<CEncoderFlacDll>();
      break;
    case ENCODER_OPUS:
      encoder = Make<CEncoderOpus>();
      break;
    case ENCODER_ALAC:
      encoder = Make<CEncoderAlac>();
      break;
    default:
      break;
  }
  // Empty for an unknown ID or a failed creation.
  return encoder;
}
