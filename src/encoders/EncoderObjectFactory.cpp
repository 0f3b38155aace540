#include "core/Trace.h"
#include "encoders/Encode.h"

std::unique_ptr<CEncoder> CreateEncoderObject(int nEncoderID) {
  PLYM_TRACE_ENTRY(TraceModule::EncoderObjectFactory, "CreateEncoderObject(%d)\n", nEncoderID);
  std::unique_ptr<CEncoder> encoder;
  switch (nEncoderID) {
    default:
      // The external, codec-manager and other library encoders come with their own families.
      break;
  }
  return encoder;
}
