/*
 * Runs the encoding of one output file. Init configures the encoder. Open creates a partial output
 * file, opens the encoder on it and fixes the chunk size. Write regroups samples into whole chunks
 * and hands them to the encoder directly or to a background thread. Finish flushes and closes, and
 * Commit puts the partial file in place; the destructor discards whatever was not committed.
 * EncodeWavFile is the alternative path through an external program. EncodeFromStream pumps a
 * reader's bytes into a session.
 */
#include "pipeline/EncodeSession.h"

#include <algorithm>
#include <cstring>

#include "pipeline/AsyncEncoder.h"
#include "pipeline/Loudness.h"
#include "streams/ISndStream.h"

CEncodeSession::CEncodeSession(std::shared_ptr<CEncoder> encoder, CEncoderTask& task, const Options& options)
    : m_encoder(std::move(encoder)), m_task(task), m_options(options) {
  // Afterwards the abort flag always points somewhere, so Open can hand *m_options.abort to the
  // background encoder without a null check.
  if (!m_options.abort) m_options.abort = &m_noAbort;
}

CEncodeSession::CEncodeSession(std::shared_ptr<CEncoder> encoder, CEncoderTask& task)
    : CEncodeSession(std::move(encoder), task, Options{}) {}

CEncodeSession::~CEncodeSession() {
  // The background thread goes first (it may still be encoding into the file), then the file.
  m_async.reset();
  Discard();
}

// Only the first failure's message is kept. A status of MIVU_OK becomes MIVU_ERROR, so a failure
// never reads as success.
int CEncodeSession::Fail(int status, const std::string& what) {
  // The encoder's own account (an external program's last lines) says more than a status code.
  if (m_error.empty()) m_error = m_encoder->GetLastError().empty() ? what : m_encoder->GetLastError();
  return status == MIVU_OK ? MIVU_ERROR : status;
}

int CEncodeSession::Init() {
  m_encoder->SetNormFactor(m_options.normFactor);
  m_encoder->SetReservedTagBytes(m_options.reservedTagBytes);
  if (int status = m_encoder->InitEncoder(&m_task); status != MIVU_OK)
    return Fail(status, "the encoder " + m_encoder->GetEncoderName() + " could not be started");
  return MIVU_OK;
}

int CEncodeSession::Open(int sampleRate, int channels) {
  if (channels < 1 || channels > 2 || sampleRate <= 0)
    return Fail(MIVU_ERROR, "only mono and stereo audio can be encoded");
  m_output = std::make_unique<CPartFile>();
  // Create fills m_error itself, so this path returns without Fail.
  if (!m_output->Create(m_task.m_strOutFile, &m_error)) {
    m_output.reset();
    return MIVU_FILEOPEN_ERROR;
  }
  if (int status = m_encoder->OpenStream(m_output->Stem(), sampleRate, channels); status != MIVU_OK) {
    Discard();
    return Fail(status, "the output " + m_task.m_strOutFile + " could not be opened for encoding");
  }
  m_open = true;
  // Whole frames per chunk, so a chunk never splits a left sample from its right one.
  m_chunk = m_encoder->GetInBufferSize();
  // For example, an input buffer of 1153 samples in stereo gives 1152.
  m_chunk -= m_chunk % uint32_t(channels);
  if (m_chunk == 0) return Fail(MIVU_ERROR, "the encoder takes no samples");
  m_rest.clear();
  m_rest.reserve(m_chunk);
  if (m_options.background) {
    std::shared_ptr<CEncoder> encoder = m_encoder;  // the thread keeps it alive if it is left behind
    m_async = std::make_unique<CAsyncEncoder>([encoder](int16_t* s, uint32_t n) { return encoder->EncodeChunk(s, n); },
                                              *m_options.abort, m_chunk, m_options.fifoSlots);
  }
  return MIVU_OK;
}

int CEncodeSession::HandOver(int16_t* samples, uint32_t count) {
  // Counts samples as handed over, including those still queued for the background thread.
  m_samplesWritten += count;
  if (m_async) return m_async->Write(samples, count);
  int status = m_encoder->EncodeChunk(samples, count);
  return status == MIVU_OK ? status : Fail(status, "encoding failed (status " + std::to_string(status) + ")");
}

int CEncodeSession::Write(int16_t* samples, uint32_t count) {
  if (!m_open || m_chunk == 0) return Fail(MIVU_ERROR, "the output is not open");
  if (Aborting()) return MIVU_OK;
  // Held samples are topped up to a full chunk first. For example, with a chunk of 1152, 1000 held
  // and 500 written, 152 complete the chunk and 348 are kept.
  if (!m_rest.empty()) {
    uint32_t take = std::min(count, m_chunk - uint32_t(m_rest.size()));
    m_rest.insert(m_rest.end(), samples, samples + take);
    samples += take;
    count -= take;
    if (m_rest.size() < m_chunk) return MIVU_OK;
    int status = HandOver(m_rest.data(), m_chunk);
    m_rest.clear();
    if (status != MIVU_OK) return status;
  }
  for (; count >= m_chunk; samples += m_chunk, count -= m_chunk)
    if (int status = HandOver(samples, m_chunk); status != MIVU_OK) return status;
  // Fewer than a chunk remain; they wait for the next Write or for Finish.
  m_rest.assign(samples, samples + count);
  return MIVU_OK;
}

int CEncodeSession::Finish() {
  // A session that never opened still reports an earlier failure.
  if (!m_open) return m_error.empty() ? MIVU_OK : MIVU_ERROR;
  m_open = false;
  int status = MIVU_OK;
  // The last chunk may be shorter than the others.
  if (!m_rest.empty() && !Aborting()) status = HandOver(m_rest.data(), uint32_t(m_rest.size()));
  m_rest.clear();
  if (m_async) {
    if (!m_async->WaitForFinished()) {
      // The encoder hangs: its thread is left behind and the encoder is not closed under it.
      m_abandoned = true;
      return Fail(MIVU_ERROR, "the encoder did not finish");
    }
    // The thread's result counts only when nothing failed before it.
    if (status == MIVU_OK) status = m_async->LastResult();
    m_async.reset();
    if (status != MIVU_OK) Fail(status, "encoding failed (status " + std::to_string(status) + ")");
  }
  if (int s = m_encoder->CloseStream(); s != MIVU_OK && status == MIVU_OK)
    status = Fail(s, s == MIVU_FILEWRITE_ERROR ? "the output could not be written (disk full?)" : "closing the output failed");
  if (int s = m_encoder->DeInitEncoder(); s != MIVU_OK && status == MIVU_OK)
    status = Fail(s, "finishing the output failed");
  if (m_output) m_output->Reattach();  // the encoder may have rewritten the file under a new inode
  return status;
}

int CEncodeSession::EncodeWavFile(const std::string& wavFile, std::atomic<int>* percent,
                                  const std::atomic<bool>* abort) {
  m_output = std::make_unique<CPartFile>();
  if (!m_output->Create(m_task.m_strOutFile, &m_error)) {
    m_output.reset();
    return MIVU_FILEOPEN_ERROR;
  }
  const std::string& out = m_output->Path();
  // The encoder gets the stem's file name and the output folder with its slash. When a path has no
  // slash, rfind's npos plus one is 0, so the whole string is used.
  int status = m_encoder->DosEncode(wavFile, out, m_output->Stem().substr(m_output->Stem().rfind('/') + 1),
                                    out.substr(0, out.rfind('/') + 1), percent, abort);
  // A failure to deinitialise matters only when the encoding itself succeeded.
  if (int s = m_encoder->DeInitEncoder(); s != MIVU_OK && status == MIVU_OK) status = s;
  m_output->Reattach();  // the program may have written its file anew
  if (status != MIVU_OK) return Fail(status, "the external encoder failed (status " + std::to_string(status) + ")");
  return MIVU_OK;
}

const std::string& CEncodeSession::WorkingFile() const {
  // A static empty string keeps the returned reference valid when there is no output.
  static const std::string kNone;
  return m_output ? m_output->Path() : kNone;
}

bool CEncodeSession::Commit(bool replace) {
  // A cancelled session never puts its output in place.
  if (Aborting()) {
    Fail(MIVU_ERROR, "cancelled");
    return false;
  }
  if (!m_output || m_abandoned) {
    Fail(MIVU_ERROR, "nothing to save as " + m_task.m_strOutFile);
    return false;
  }
  return m_output->Commit(replace, &m_error, !m_options.intermediate);
}

void CEncodeSession::Discard() {
  if (m_output) m_output->Discard();
}

// An abandoned session gives nothing, since its hung thread may still write the file.
std::unique_ptr<CPartFile> CEncodeSession::TakeOutput() { return m_abandoned ? nullptr : std::move(m_output); }

int EncodeFromStream(ISndStream& reader, CEncodeSession& session, const std::function<void(int)>& progress,
                     CTrackLoudness* loudness) {
  // At least two bytes per read, so a read can always complete a 16-bit sample.
  const uint32_t readBytes = std::max<uint32_t>(reader.m_dwBufferSize, 2);
  const uint32_t channels = reader.m_nChannels == 1 ? 1 : 2;
  if (loudness && !loudness->Begin(reader.m_nSampleRate, int(channels))) loudness = nullptr;
  // One extra sample leaves room for the odd byte held at the front plus a full read.
  std::vector<int16_t> buffer(readBytes / 2 + 1);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(buffer.data());
  uint32_t held = 0;  // an odd byte from the last read
  int lastPercent = -1;
  int status = MIVU_OK;
  while (!session.Aborting()) {
    long got = reader.Read(bytes + held, readBytes);
    if (got <= 0) break;
    held += uint32_t(got);
    // Measured before the encoder may change the samples in place.
    if (loudness) loudness->Add(buffer.data(), held / 2 / channels);
    status = session.Write(buffer.data(), held / 2);
    if (status != MIVU_OK) break;
    // An odd trailing byte moves to the front for the next read. For example, 4097 bytes give 2048
    // samples and hold 1 byte.
    if (held & 1) bytes[0] = bytes[held - 1];
    held &= 1;
    // Progress is reported only when the reader's percentage changes.
    if (progress && reader.m_nPercent != lastPercent) progress(lastPercent = reader.m_nPercent);
  }
  return status;
}
