// Encodes a sound file read with libsndfile through an encoder object, in the encoders' calling
// order. The conversion tool and the benchmark use it; the conversion jobs have their own loop.
#pragma once
#include <functional>
#include <string>

#include "encoders/Encode.h"

struct EncodeFileResult {
  int status = MIVU_OK;  // the first non-zero encoder status, or MIVU_ERROR for an unreadable input
  std::string outputFile;  // the file written (its extension is the encoder's after OpenStream)
  std::string error;       // what went wrong, for the user
};

// InitEncoder(task), OpenStream(outputName, rate, channels), EncodeChunk until the input ends,
// CloseStream, DeInitEncoder. A failed encode removes what it wrote. `progress` gets 0..100.
EncodeFileResult EncodeSoundFile(CEncoder& encoder, const std::string& inputFile, const std::string& outputName,
                                 CEncoderTask* task, const std::function<void(int)>& progress = {});
