// Encoding on workers while the drive reads on. The job's worker (the reader) reads a track into a
// WAV of the job's own and queues it; encode workers turn queued WAVs into outputs; the reader
// finishes the encoded tracks in list order between its reads and at the end, with the state the
// read left (the task, its records, checksums), exactly as the one-at-a-time job finishes a track.
#include <algorithm>
#include <cstdio>

#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "core/Trace.h"
#include "encoders/Encode.h"
#include "pipeline/CheckOverwrite.h"
#include "pipeline/FileNaming.h"
#include "pipeline/RipEncodeRun.h"
#include "pipeline/RipJob.h"
#include "streams/ISndStream.h"

std::string CRipJob::WorkerOutputName(const CTrackTask& task) const {
  if (!task.m_bRip || !task.m_bEncode || task.m_bNormalize) return {};
  if (task.m_nEncoderId == ENCODER_WAV || task.m_nEncoderId == ENCODER_WAV_FIXED) return {};  // nothing to gain
  std::unique_ptr<CEncoder> encoder = CreateEncoderObject(task.m_nEncoderId);
  if (!encoder || !encoder->GetChunkSupport() || !encoder->GetOnTheFlyEncoding() || !encoder->GetSeveralAtOnce())
    return {};
  return ReplaceExtension(task.m_strFile, encoder->GetExtension());
}

bool CRipJob::OutputOfARun(const std::string& file) {
  std::lock_guard lock(m_runLock);
  for (const auto& run : m_runs)
    if (plym::ResolvedPath(run->task.m_strOutFile) == plym::ResolvedPath(file)) return true;
  return false;
}

int CRipJob::ReadForWorkers(bool& skipAll) {
  CTrackTask& t = m_current;
  m_run = std::make_unique<EncodeRun>();
  EncodeRun& run = *m_run;
  run.encoder = CreateEncoderObject(t.m_nEncoderId);
  if (!run.encoder) return TrackProblem(MIVU_ERROR, FormatString(3400, t.m_nEncoderId));
  run.encoder->SetAbortFlag(&m_signals.abortRequested);
  // The output is made ready (and the overwrite question asked) before the read, in list order, as
  // when the track is encoded while it is read.
  run.task = t;
  CEncodeSession::Options options;
  options.abort = &m_signals.abort;
  run.session = std::make_unique<CEncodeSession>(run.encoder, run.task, options);
  if (run.session->Init() != MIVU_OK) return TrackProblem(2, run.session->Error());
  t.m_strOutFile = run.task.m_strOutFile;
  if (int refused = MayWrite(t.m_strOutFile, skipAll)) return refused;
  if (run.session->Open(44100, 2) != MIVU_OK) return TrackProblem(2, run.session->Error());
  if (!EnsureTempDir()) return MIVU_ERROR;
  return RipToEncoder(ENCODER_WAV_FIXED, true, skipAll);
}

void CRipJob::QueueRun(int index, int result) {
  std::unique_ptr<EncodeRun> run = m_run ? std::move(m_run) : std::make_unique<EncodeRun>();
  run->index = index;
  run->readResult = result;
  run->task = m_current;
  run->statusFile = std::move(m_statusFile);
  run->replaceOutput = m_replaceOutput;
  run->reason = m_reason;
  run->keptExisting = m_keptExisting;
  run->haveChecksums = m_haveChecksums;
  run->checksums = m_checksums;
  run->loudness = m_loudness;
  run->tested = m_tested;
  run->testCrc = m_testCrc;
  run->jitterErrors = m_signals.jitterErrors;
  run->encodes = result == 0 && !m_signals.abort && run->session && !run->wav.empty();
  // The encoder was opened before the read: a track that is not encoded closes it again now.
  if (!run->encodes && run->session) run->session->Finish();
  std::lock_guard lock(m_runLock);
  if (run->encodes) {
    m_runQueue.push_back({run.get(), -1});
    ++m_encoding;
    if (m_encodeThreads.empty()) {
      const int priority = Config().ThreadPriority;
      for (int i = 0; i < m_encodeWorkers; ++i)
        m_encodeThreads.emplace_back([this, priority] {
          plym::SetCurrentThreadPriority(priority);
          EncodeWorker();
        });
    }
  } else {
    run->done = true;
  }
  // In list order, whatever the order of reading.
  auto at = std::find_if(m_runs.begin(), m_runs.end(), [&](const auto& r) { return r->index > run->index; });
  m_runs.insert(at, std::move(run));
  m_runChanged.notify_all();
}

void CRipJob::EncodeWorker() {
  std::unique_lock lock(m_runLock);
  for (;;) {
    m_runChanged.wait(lock, [&] { return !m_runQueue.empty() || m_stopWorkers; });
    if (m_runQueue.empty()) return;
    WorkItem work = m_runQueue.front();
    m_runQueue.pop_front();
    ++m_busyWorkers;
    // Workers with nothing else to do now share a long track rather than wait beside it.
    const int idle = m_runQueue.empty() ? m_encodeWorkers - m_busyWorkers : 0;
    lock.unlock();
    EncodeRun& run = *work.run;
    if (work.item < 0 && idle > 0 && SplitRun(run, idle + 1)) {
      lock.lock();
      // Ahead of the tracks queued meanwhile: this one is the oldest.
      for (int i = run.split->Items() - 1; i >= 1; --i) m_runQueue.push_front({&run, i});
      run.itemsLeft = run.split->Items();
      m_runChanged.notify_all();
      lock.unlock();
      work.item = 0;
    }
    bool finished = true;
    if (work.item < 0) {
      EncodeOneRun(run);
    } else {
      run.split->RunItem(work.item, m_signals.abort);
      lock.lock();
      finished = --run.itemsLeft == 0;
      lock.unlock();
      if (finished) JoinRun(run);
    }
    lock.lock();
    --m_busyWorkers;
    if (finished) {
      run.done = true;
      --m_encoding;
      m_runChanged.notify_all();
    }
  }
}

bool CRipJob::SplitRun(EncodeRun& run, int pieces) {
  if (!Config().SplitLongTracks || m_signals.abort) return false;
  const auto* flac = dynamic_cast<const CEncoderFlacDll*>(run.encoder.get());
  if (!flac || !CFlacSplitEncode::Splittable(*flac, 2)) return false;
  auto split = std::make_unique<CFlacSplitEncode>(*flac, run.wav);
  // A WAV that cannot be read is reported by the whole-track encode.
  const int planned = split->Plan(pieces, nullptr);
  if (planned < 2) return false;
  PLYM_TRACE0(TraceModule::CopyDlg, "track %d: encoded in %d pieces\n", run.task.m_nTrackNumber, planned);
  split->SetProgress(&run.percent);
  run.split = std::move(split);
  return true;
}

void CRipJob::JoinRun(EncodeRun& run) {
  CEncodeSession& session = *run.session;
  // The track's own encoder has had no audio: it closes with the stream's metadata (the tags
  // included), which the pieces' frames are joined behind.
  int status = session.Finish();
  std::string error;
  if (status == MIVU_OK && !session.Aborting() && !run.split->Join(session.WorkingFile(), &error)) status = MIVU_ERROR;
  run.complete = status == MIVU_OK && !session.Aborting();
  if (!run.complete && run.error.empty()) run.error = error.empty() ? session.Error() : error;
  if (run.complete) run.output = session.TakeOutput();
  run.encodeEnd = std::chrono::steady_clock::now();
  run.split.reset();  // its piece files
  std::remove(run.wav.c_str());
}

void CRipJob::EncodeOneRun(EncodeRun& run) {
  CEncodeSession& session = *run.session;
  int status = MIVU_OK;
  if (!m_signals.abort) {
    std::unique_ptr<ISndStream> reader = CreateSndStream(run.wav);
    if (reader && reader->OpenStream(run.wav)) {
      status = EncodeFromStream(*reader, session, [&](int percent) { run.percent = percent; });
      reader->CloseStream();
    } else {
      status = MIVU_ERROR;
      run.error = GetString(3097) + " " + run.wav;
    }
  }
  if (int s = session.Finish(); status == MIVU_OK) status = s;
  run.complete = status == MIVU_OK && !session.Aborting();
  if (status != MIVU_OK && run.error.empty()) run.error = session.Error();
  if (run.complete) run.output = session.TakeOutput();
  run.encodeEnd = std::chrono::steady_clock::now();
  std::remove(run.wav.c_str());  // disk space for the tracks still to come
}

bool CRipJob::FrontMayFinish() const {
  return !m_runs.empty() && m_runs.front()->done && (m_nextPublish < 0 || m_runs.front()->index == m_nextPublish);
}

size_t CRipJob::RunsToEncode() const {
  return size_t(std::count_if(m_runs.begin(), m_runs.end(), [](const auto& run) { return !run->done; }));
}

void CRipJob::WaitForRuns(size_t limit, bool& skipAll) {
  for (;;) {
    std::unique_ptr<EncodeRun> next;
    size_t waiting = 0;
    {
      std::unique_lock lock(m_runLock);
      if (FrontMayFinish()) {
        next = std::move(m_runs.front());
        m_runs.pop_front();
        if (m_nextPublish >= 0) ++m_nextPublish;
      } else {
        waiting = RunsToEncode();
        if (waiting <= limit && (limit > 0 || m_runs.empty())) return;
      }
    }
    if (next) {
      PublishRun(*next, skipAll);
      continue;
    }
    // Nothing to read now: the display follows the first track still being encoded.
    EncodeRun* first = nullptr;
    {
      std::lock_guard lock(m_runLock);
      first = m_runs.front().get();
    }
    {
      std::lock_guard lock(m_displayLock);
      m_step = kStepConverting;
      m_info1 = FormatString(3080, first->index + 1, m_taskCount);
      if (waiting > 1) m_info1 += " + " + std::to_string(waiting - 1);
      m_target = FormatString(3078, FileNameOf(StripExtension(first->task.m_strFile)).c_str());
      m_info2 = ShortenForDisplay(m_target, 65, 60);
      m_header = "Track " + std::to_string(first->index + 1) + " of " + std::to_string(m_taskCount) +
                 " \u2014 encoding" + (waiting > 1 ? "; " + std::to_string(waiting - 1) + " more encoding" : std::string());
    }
    m_signals.percent = first->percent.load();
    std::unique_lock lock(m_runLock);
    // Woken by a track's end; the time-out only moves the progress bar.
    m_runChanged.wait_for(lock, std::chrono::milliseconds(250),
                          [&] { return FrontMayFinish() || RunsToEncode() < waiting; });
  }
}

void CRipJob::PublishRun(EncodeRun& run, bool& skipAll) {
  if (m_stopAfter >= 0 && run.index > m_stopAfter) {
    // A track before it stopped the job: as in the one-at-a-time job this track never started, so
    // it has no outcome and its record stays as it was (its held lines are dropped).
    std::remove(run.wav.c_str());
    return;
  }
  m_current = run.task;
  m_currentIndex = run.index;
  m_output.reset();
  m_replaceOutput = run.replaceOutput;
  m_reason = run.reason;
  m_keptExisting = run.keptExisting;
  m_haveChecksums = run.haveChecksums;
  m_checksums = run.checksums;
  m_loudness = run.loudness;
  m_loudnessTagged = false;
  m_tested = run.tested;
  m_testCrc = run.testCrc;
  m_statusFile = std::move(run.statusFile);
  if (m_statusFile) m_statusFile->Release();
  int result = run.readResult;
  bool cancelled = m_signals.abort != 0;
  if (run.encodes) {
    if (run.complete) {
      // Encoded to the end: kept even when the job was cancelled meanwhile.
      cancelled = false;
      const long seconds = long(std::chrono::duration_cast<std::chrono::seconds>(run.encodeEnd - run.readStart).count());
      if (m_statusFile) m_statusFile->WriteCompletion(FormatString(3065, DurationText(seconds).c_str()));
      m_output = std::move(run.output);
      // Tags and wrapping read the encoder's settings, from an object of its own as when the
      // track is encoded while it is read.
      std::unique_ptr<CEncoder> settings = CreateEncoderObject(run.task.m_nEncoderId);
      result = FinishOutput(settings ? *settings : *run.encoder, true, 44100, 2, skipAll);
    } else if (cancelled) {
      if (m_statusFile) m_statusFile->WriteAbort(FormatString(3064, LocalTimeText().c_str()));
      result = 1;
    } else {
      result = TrackProblem(1, run.error);
    }
  }
  std::remove(run.wav.c_str());
  if (result != 0 && result != 2 && result != kStepTrackFailed) {
    m_stopAfter = run.index;
    m_signals.Abort();
    cancelled = true;
  }
  FinishTask(run.index, result, false, run.jitterErrors, cancelled);
}

void CRipJob::StopEncodeWorkers() {
  {
    std::lock_guard lock(m_runLock);
    m_stopWorkers = true;
  }
  m_runChanged.notify_all();
  for (std::thread& thread : m_encodeThreads) thread.join();
  m_encodeThreads.clear();
}
