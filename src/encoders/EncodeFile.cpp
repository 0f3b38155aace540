/*
 * Runs one input file through an encoder. libsndfile reads the file as interleaved 16-bit samples,
 * and the encoder is driven through InitEncoder, OpenStream, repeated EncodeChunk, CloseStream and
 * DeInitEncoder, in that order. The first failing status and its message go into the result, and
 * the later teardown steps still run. A failed encode deletes its output unless that file existed
 * before and was never opened.
 */
#include "encoders/EncodeFile.h"

#include <sndfile.h>
#include <unistd.h>

#include <vector>

EncodeFileResult EncodeSoundFile(CEncoder& encoder, const std::string& inputFile, const std::string& outputName,
                                 CEncoderTask* task, const std::function<void(int)>& progress) {
  EncodeFileResult result;
  SF_INFO info{};
  SNDFILE* in = sf_open(inputFile.c_str(), SFM_READ, &info);
  if (!in) {
    result.status = MIVU_ERROR;
    result.error = inputFile + ": " + sf_strerror(nullptr);
    return result;
  }
  if (info.channels < 1 || info.channels > 2) {
    sf_close(in);
    result.status = MIVU_ERROR;
    result.error = inputFile + ": only mono and stereo input can be encoded";
    return result;
  }
  auto fail = [&](int status, const std::string& what) {
    result.status = status;
    result.error = what + " (status " + std::to_string(status) + ")";
  };

  // A file that was there before is only removed once this encode has truncated it.
  bool removeOnFailure = false;
  // The comma expression records whether the output name was free before OpenStream runs, so a
  // failed open only removes a file it created.
  if (int status = encoder.InitEncoder(task); status != MIVU_OK) {
    fail(status, "the encoder could not be initialised");
  } else if (removeOnFailure = access((outputName + "." + encoder.GetExtension()).c_str(), F_OK) != 0,
             status = encoder.OpenStream(outputName, info.samplerate, info.channels);
             status != MIVU_OK) {
    fail(status, "the output could not be opened");
  } else {
    removeOnFailure = true;
    // Reads are rounded down to whole frames: a 4097-sample buffer with stereo input gives a chunk
    // of 4096. The size is only known after OpenStream has set it.
    const uint32_t chunk = encoder.m_dwInBufferSize - encoder.m_dwInBufferSize % uint32_t(info.channels);
    std::vector<int16_t> buffer(chunk);
    const sf_count_t total = info.frames * info.channels;
    sf_count_t done = 0;
    int lastPercent = -1;
    while (result.status == MIVU_OK && chunk > 0) {
      const sf_count_t n = sf_read_short(in, buffer.data(), chunk);
      if (n <= 0) break;
      if (int s = encoder.EncodeChunk(buffer.data(), uint32_t(n)); s != MIVU_OK) fail(s, "encoding failed");
      done += n;
      // Progress counts samples, not frames: 220500 of 441000 gives 50, and the callback fires
      // only when the percentage changes.
      const int percent = total > 0 ? int(done * 100 / total) : 0;
      if (progress && percent != lastPercent) progress(lastPercent = percent);
    }
    // CloseStream runs even after a failed chunk, but its status is kept only when nothing failed
    // before.
    if (int s = encoder.CloseStream(); s != MIVU_OK && result.status == MIVU_OK) fail(s, "closing the output failed");
  }
  result.outputFile = outputName + "." + encoder.GetExtension();
  if (int s = encoder.DeInitEncoder(); s != MIVU_OK && result.status == MIVU_OK) fail(s, "finishing the output failed");
  sf_close(in);
  // Nothing half-written stays behind.
  if (result.status != MIVU_OK && removeOnFailure) unlink(result.outputFile.c_str());
  return result;
}
