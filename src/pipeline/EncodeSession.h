// The one way audio becomes an output file, for rips, conversions and plym-cli encode.
//
//   CEncodeSession s(encoder, task, options);
//   s.Init();                  // InitEncoder: task.m_strOutFile is now the output path
//   ...                        // the caller asks about overwriting task.m_strOutFile here
//   s.Open(rate, channels);    // a temporary file beside the output, OpenStream on it
//   s.Write(samples, n) ...    // any block sizes; the encoder gets chunks of its own size
//   s.Finish();                // the last short chunk, CloseStream, DeInitEncoder
//   ...                        // tags go into s.WorkingFile()
//   s.Commit(replace);         // renamed into place only now
//
// A session that is not committed removes its temporary file when it goes, so a failed, cancelled
// or killed encode never leaves a file under the output's name and never touches a file that was
// there before. With `background` the encoder runs on a thread of its own behind a FIFO, so
// reading (a disc, a decoder) and encoding overlap.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "encoders/Encode.h"
#include "pipeline/OwnedFiles.h"

class CAsyncEncoder;
class ISndStream;
class CTrackLoudness;

class CEncodeSession {
 public:
  struct Options {
    double normFactor = 1.0;              // applied to every sample by the encoder
    int reservedTagBytes = 0;             // empty ID3v2 tag at the start of the file
    bool background = false;             // encode on a thread of its own behind a FIFO
    uint32_t fifoSlots = 256;
    const std::atomic<int>* abort = nullptr;  // set: stop between chunks, no last chunk
    bool intermediate = false;  // a file in the job's own folder: committed without a flush to disk
  };

  CEncodeSession(std::shared_ptr<CEncoder> encoder, CEncoderTask& task, const Options& options);
  CEncodeSession(std::shared_ptr<CEncoder> encoder, CEncoderTask& task);
  ~CEncodeSession();
  CEncodeSession(const CEncodeSession&) = delete;
  CEncodeSession& operator=(const CEncodeSession&) = delete;

  // InitEncoder(task): task.m_strOutFile becomes the output path. An encoder status.
  int Init();
  // Creates the temporary file beside task.m_strOutFile and opens the encoder's stream on it. An
  // encoder status; on failure nothing stays on disk.
  int Open(int sampleRate, int channels);
  // Hands samples (16-bit values, whole frames over the calls) to the encoder in chunks of its
  // size; a rest waits for the next call. May overwrite `samples`. Returns the encoder's status (in
  // the background: that of an earlier chunk). Does nothing once the abort flag is set.
  int Write(int16_t* samples, uint32_t count);
  // The rest as a last short chunk (unless aborting), waits for a background encoder, CloseStream
  // and DeInitEncoder. The first failing status.
  int Finish();

  // Encoders without chunk input: runs the external encoder over a finished WAV file into the
  // temporary output (after Init; replaces Open, Write and Finish).
  int EncodeWavFile(const std::string& wavFile, std::atomic<int>* percent, const std::atomic<bool>* abort);

  // The file the audio is in until Commit.
  const std::string& WorkingFile() const;
  // Renames the finished output into place (see CPartFile::Commit).
  bool Commit(bool replace);
  void Discard();
  // The temporary output, for a caller that finishes the file itself (after Finish).
  std::unique_ptr<CPartFile> TakeOutput();

  // What went wrong, for the user (empty after success).
  const std::string& Error() const { return m_error; }
  CEncoder& Encoder() { return *m_encoder; }
  bool Aborting() const { return *m_options.abort != 0; }
  // Sample values handed to the encoder so far.
  uint64_t SamplesWritten() const { return m_samplesWritten; }

 private:
  int Fail(int status, const std::string& what);
  int HandOver(int16_t* samples, uint32_t count);

  std::shared_ptr<CEncoder> m_encoder;
  CEncoderTask& m_task;
  Options m_options;
  std::atomic<int> m_noAbort{0};
  std::unique_ptr<CPartFile> m_output;
  std::unique_ptr<CAsyncEncoder> m_async;
  std::vector<int16_t> m_rest;  // samples waiting for a whole chunk
  uint32_t m_chunk = 0;
  uint64_t m_samplesWritten = 0;
  bool m_open = false;
  bool m_abandoned = false;  // a background encoder that did not finish: never touch it again
  std::string m_error;
};

// Reads the stream to its end through the session (after Open), reporting the stream's percent.
// Stops early when the session's abort flag is set. An encoder status; a read failure is not
// distinguished from the end, as the stream interface cannot tell them apart. `loudness`, when
// given, measures the stream as it passes (begun here at the stream's rate and channels).
int EncodeFromStream(ISndStream& reader, CEncodeSession& session, const std::function<void(int)>& progress = {},
                     CTrackLoudness* loudness = nullptr);
