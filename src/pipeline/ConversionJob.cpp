/*
 * Converts a list of files, either encoding them or decoding them to WAV, on several worker
 * threads, while keeping the outcome the same as converting them one at a time in list order.
 * Start makes one Run per task and launches the workers. Each worker takes the next index and
 * waits for its turn, so the questions and name checks before writing happen in list order; it
 * then does the work and calls Publish. Publish lets one thread at a time put finished outputs in
 * place in list order through FinishInOrder, and a failure stops every later file through
 * StopAfter. Shared counters and run states are guarded by m_lock, and m_turnChanged wakes threads
 * waiting for a turn or a name.
 */
#include "pipeline/ConversionJob.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "encoders/Encode.h"
#include "metadata/StatusReporter.h"
#include "pipeline/CheckOverwrite.h"
#include "pipeline/EncodeSession.h"
#include "pipeline/FileNaming.h"
#include "pipeline/ID3Tag.h"
#include "pipeline/Normalize.h"
#include "pipeline/OwnedFiles.h"
#include "pipeline/PeakStream.h"
#include "pipeline/PlayList.h"
#include "pipeline/RiffWav.h"
#include "pipeline/TagCopy.h"
#include "streams/ISndStream.h"
#include "streams/ISndStreamWinAmp.h"

namespace {

// Why a source gave no audio: the system's reason when the file cannot even be opened, else that
// no reader understood it.
std::string UnreadableReason(const std::string& source, bool haveReader) {
  // O_NONBLOCK keeps the open from blocking on a FIFO or device while only its kind and size are
  // examined.
  const int fd = open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::string("the file cannot be read: ") + std::strerror(errno);
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  close(fd);
  if (!regular) return "the file cannot be read: not a regular file";
  if (st.st_size == 0) return "the file cannot be read: it is empty";
  // haveReader tells a reader that failed on the file apart from having no reader at all.
  return haveReader ? "the file cannot be read: not a sound file the readers understand, or damaged"
                    : "the file cannot be read: no reader for files of this kind";
}


// FinishInOrder does not stop the job for this result, so later files still run after a skipped
// one.
constexpr int kSkipped = 2;

bool IsWavName(const std::string& path) {
  // This is a case-insensitive suffix test: "A.WAV" matches, and "wav" without a dot does not.
  return path.size() >= 4 && strcasecmp(path.c_str() + path.size() - 4, ".wav") == 0;
}

}  // namespace

// One file of the job: its task, its progress and what it produced until it is published.
struct CConversionJob::Run {
  int index = 0;
  CTrackTask task;
  // abort is handed to encode sessions as their abort flag and abortRequested to EncodeWavFile;
  // Abort sets both.
  std::atomic<int> abort{0};
  std::atomic<bool> abortRequested{false};
  std::atomic<int> percent{0};
  std::atomic<bool> active{false};
  // Until this is set, Message shows text at once; after it, text is held back until the file is
  // published.
  bool turnPassed = false;
  bool done = false;       // the parallel part is over; waiting for its turn to be published
  bool stopsJob = false;   // decoding: the user chose "No to All"
  int result = 0;
  std::string error;
  std::vector<std::string> messages;         // shown when the file is published
  std::unique_ptr<CEncodeSession> session;   // the finished output, put in place when published
  std::shared_ptr<CEncoder> encoder;
  std::string wavToDelete;                   // an intermediate WAV in the job's folder
  CTrackTask output;                         // decoding: the WAV file's task
  int sampleRate = 44100, channels = 2;
  int peak = 0;
  // This points at a measurer on EncodeTask's stack and is reset to null before that object goes
  // out of scope.
  CTrackLoudness* loudness = nullptr;  // measures the stream being encoded when set
  LoudnessTags loudnessTags;

  void Abort() {
    abort = 1;
    abortRequested = true;
  }
};

// The peak becomes a percentage of full scale and is scaled toward lowFactor or highFactor when it
// lies outside [low, high]. For example, peak 16385 gives x = 50; with low 60 and lowFactor 90 the
// factor is 90 / 50 * 0.9999 ≈ 1.7998, just under the target.
double DecodeNormalizationFactor(int peak, int low, int high, int lowFactor, int highFactor) {
  if (peak <= 1) return 1.0;  // silence: nothing to bring up
  double x = double(peak - 1) * 100.0 / 32768.0;
  if (x < low) return lowFactor / x * 0.9999;
  if (x > high) return highFactor / x * 0.9999;
  return 1.0;
}

// The given list is emptied here, so tasks must be added after construction; Start copies each of
// them into its own Run.
CConversionJob::CConversionJob(Mode mode, CTrackTaskList& tasks) : m_mode(mode), m_tasks(tasks) { m_tasks.Clear(); }

CConversionJob::~CConversionJob() {
  // A job that was started but never closed is cancelled and joined here, so no worker outlives
  // the object.
  if (m_started && !m_closed) {
    RequestCancel();
    for (std::thread& t : m_threads)
      if (t.joinable()) t.join();
  }
}

void CConversionJob::Start() {
  m_taskCount = m_tasks.Count();
  m_replayGain = ReplayGainSettings::Load();
  m_runs.clear();
  for (int i = 0; i < m_taskCount; ++i) {
    auto run = std::make_unique<Run>();
    run->index = i;
    run->task = m_tasks.Get(i);
    m_runs.push_back(std::move(run));
  }
  // The worker count is the explicit request if there is one, else ConvertJobs, else the hardware
  // threads (at least 1). It is then capped at the task count but never below 1: 8 requested for 3
  // tasks gives 3.
  int workers = m_requestedWorkers > 0 ? m_requestedWorkers : Config().ConvertJobs;
  if (workers <= 0) workers = int(std::max(1u, std::thread::hardware_concurrency()));
  m_workers = std::max(1, std::min(workers, std::max(1, m_taskCount)));
  // An encoder with one state for the whole process converts one file at a time.
  std::vector<int> checked;
  // Only encode jobs with more than one worker are checked. Each encoder id is created once for
  // the question, and any one that cannot run several at once drops the whole job to a single
  // worker.
  for (size_t i = 0; m_mode == Mode::Encode && m_workers > 1 && i < m_runs.size(); ++i) {
    const int id = m_runs[i]->task.m_nEncoderId;
    if (std::find(checked.begin(), checked.end(), id) != checked.end()) continue;
    checked.push_back(id);
    if (std::unique_ptr<CEncoder> e = CreateEncoderObject(id); e && !e->GetSeveralAtOnce()) m_workers = 1;
  }
  m_overwriteAll = m_skipAll = false;
  m_turn = m_published = 0;
  // m_next hands out indexes to the workers and m_turn counts the files that have passed their
  // ordered checks; both restart at 0.
  m_next = 0;
  m_outcomes.clear();
  m_claims.Clear();
  m_sweptFolders.clear();
  m_finished.Reset();
  m_started = true;
  m_startTime = std::chrono::steady_clock::now();
  m_estimator.Start(0);
  // Intermediate WAV files live in a private folder of the job.
  m_tempDir = std::make_unique<CJobTempDir>();
  std::string error;
  CleanLeftoversOfKilledJobs(Config().GetTempDir());
  // The job still runs without its folder; only a file that needs an intermediate WAV then fails,
  // in PrepareWav.
  if (!m_tempDir->Create(Config().GetTempDir(), &error)) {
    PLYM_TRACE0(TraceModule::CopyDlg, "CConversionJob: no job folder: %s\n", error.c_str());
    m_tempDir.reset();
  }
  if (Config().UseStatusServer && m_taskCount > 0) StatusReporter().AlbumStart("", "", m_taskCount);
  // This is set before any thread starts, so the last worker to leave, and only that one, sets
  // m_finished.
  m_running = m_workers;
  int priority = Config().ThreadPriority;
  for (int i = 0; i < m_workers; ++i)
    m_threads.emplace_back([this, priority] {
      plym::SetCurrentThreadPriority(priority);
      Worker();
    });
}

bool CConversionJob::WaitForFinished(std::chrono::milliseconds timeout) { return m_finished.WaitFor(timeout); }

void CConversionJob::RequestCancel() {
  // The flag is set before the lock is taken, so Stopped sees it at once. Every run is then
  // aborted and every waiter woken.
  m_cancelled = true;
  std::lock_guard lock(m_lock);
  for (auto& run : m_runs) run->Abort();
  m_turnChanged.notify_all();
}

bool CConversionJob::Close() {
  if (m_closed) return false;
  m_closed = true;
  // A job closed before it finished counts as cancelled as well. jobClosed receives true only for
  // a job that ran to its end without a cancel.
  bool cancelled = (m_started && !m_finished.IsSet()) || m_cancelled;
  if (!m_finished.IsSet()) RequestCancel();
  for (std::thread& t : m_threads)
    if (t.joinable()) t.join();
  m_threads.clear();
  m_tempDir.reset();
  // Tick runs after the joins, so the last display shows the final counts.
  Tick();
  if (m_callbacks.jobClosed) m_callbacks.jobClosed(!cancelled);
  return !cancelled;
}

std::vector<ConversionOutcome> CConversionJob::Outcomes() const {
  std::lock_guard lock(m_lock);
  return m_outcomes;
}

void CConversionJob::StopAfter(int index) {
  std::lock_guard lock(m_lock);
  // m_stopAfter only ever goes down: a later call with a larger index never lets files run again.
  // Runs after the index are aborted even while in progress.
  if (index >= m_stopAfter) return;
  m_stopAfter = index;
  for (auto& run : m_runs)
    if (run->index > index) run->Abort();
  m_turnChanged.notify_all();
}

bool CConversionJob::Stopped(int index) const { return index > m_stopAfter || m_cancelled; }

void CConversionJob::Worker() {
  for (;;) {
    // Indexes are taken in increasing order, so each file's turn comes after those of all earlier
    // files.
    int index = m_next++;
    if (index >= m_taskCount || Stopped(index)) break;
    Run& run = *m_runs[size_t(index)];
    run.active = true;
    RunTask(run);
    run.active = false;
    Publish(run);
  }
  if (--m_running == 0) {
    if (Config().UseStatusServer) {
      std::lock_guard lock(m_lock);
      // The album is reported with the result of the last file published.
      StatusReporter().AlbumFinish(m_outcomes.empty() ? 0 : m_outcomes.back().result, 0);
    }
    m_finished.Set();
  }
}

void CConversionJob::WaitForTurn(int index) {
  std::unique_lock lock(m_lock);
  // This blocks until every earlier file has passed its turn or this file is stopped.
  m_turnChanged.wait(lock, [&] { return m_turn >= index || Stopped(index); });
}

void CConversionJob::PassTurn(Run& run) {
  // A run may pass its turn early in EncodeTask and again in RunTask; only the first call counts.
  // std::max keeps m_turn from going back.
  if (run.turnPassed) return;
  run.turnPassed = true;
  {
    std::lock_guard lock(m_lock);
    m_turn = std::max(m_turn, run.index + 1);
  }
  m_turnChanged.notify_all();
}

void CConversionJob::Message(Run& run, const std::string& text) {
  if (!run.turnPassed) {
    plym::UI().ShowMessage(text, plym::MessageKind::Error);
    return;
  }
  run.messages.push_back(text);
}

void CConversionJob::SweepOutputFolder(const std::string& folder) {
  {
    std::lock_guard lock(m_lock);
    // Each folder is swept once per job; the key is the resolved path, so two spellings of one
    // folder count once.
    if (!m_sweptFolders.insert(plym::ResolvedPath(folder)).second) return;
  }
  CleanStalePartFiles(folder);
}

// When another file of this job holds the name, this waits until that file is published. If it
// failed, it gave the name back and the claim is tried again; if it succeeded, this file is
// skipped rather than written over it.
bool CConversionJob::ClaimOutput(Run& run, const std::string& output) {
  for (;;) {
    int holder = -1;
    if (m_claims.Claim(output, run.index, &holder)) return true;
    {
      std::unique_lock lock(m_lock);
      m_turnChanged.wait(lock, [&] { return m_published > holder || Stopped(run.index); });
      if (Stopped(run.index)) {
        run.error = "cancelled";
        return false;
      }
      if (m_runs[size_t(holder)]->result != 0) continue;  // it wrote nothing and gave the name back
    }
    const Run& other = *m_runs[size_t(holder)];
    Message(run, FormatString(3408, output.c_str(), other.task.m_strFile.c_str(), run.task.m_strFile.c_str()));
    run.error = "the output of " + other.task.m_strFile + " in this job; not overwritten";
    return false;
  }
}

void CConversionJob::RunTask(Run& run) {
  StatusReporter().TrackStart(run.task.m_strTrackName, run.index + 1);
  // The file waits for its turn here and again inside the task's checks; a stopped file does no
  // work at all.
  WaitForTurn(run.index);
  if (Stopped(run.index)) {
    run.result = 1;
    run.error = "cancelled";
  } else {
    run.result = m_mode == Mode::DecodeToWav ? DecodeTask(run) : EncodeTask(run);
  }
  // This passes the turn for tasks that returned before passing it themselves, so later files
  // never wait forever.
  PassTurn(run);
  // A file that was aborted while its work still reported success counts as cancelled. A failed
  // file's session is discarded, so nothing partial is kept.
  if (run.abort && run.result == 0) {
    run.result = 1;
    run.error = "cancelled";
  }
  if (run.result != 0 && run.session) run.session->Discard();
}

// The source is read through CPeakStream, so its peak is measured on the way. A Finish error only
// becomes the result when encoding itself succeeded. An unopenable source returns -1, which the
// callers treat as unreadable.
int CConversionJob::EncodeStream(Run& run, const std::string& source, CEncodeSession& session) {
  std::unique_ptr<ISndStream> reader = CreateSndStream(source);
  if (!reader || !reader->OpenStream(source)) {
    run.error = UnreadableReason(source, reader != nullptr);
    return -1;
  }
  run.sampleRate = reader->m_nSampleRate;
  run.channels = reader->m_nChannels;
  CPeakStream peak(*reader);
  int status = session.Open(run.sampleRate, run.channels);
  if (status == MIVU_OK) {
    status = EncodeFromStream(peak, session, [&](int percent) { run.percent = percent; }, run.loudness);
    if (int s = session.Finish(); status == MIVU_OK) status = s;
  }
  // The length and the peak are recorded even when encoding failed.
  run.task.m_nLengthInMs = int32_t(reader->GetTotalTime());
  reader->CloseStream();
  run.peak = peak.Peak();
  if (status != MIVU_OK && run.error.empty()) run.error = session.Error();
  return status;
}

// A WAV source that needs no scaling is used as it is. Otherwise it is decoded, scaled by factor,
// into the job's folder as the file's position plus ".wav" (the third file gives "3.wav") and
// marked for deletion when the file is published.
int CConversionJob::PrepareWav(Run& run, const std::string& source, double factor, std::string& wav) {
  if (IsWavName(source) && factor == 1.0) {
    wav = source;
    return MIVU_OK;
  }
  if (!m_tempDir) {
    run.error = "no folder for the intermediate WAV file";
    return MIVU_ERROR;
  }
  CTrackTask temp;
  temp.m_strFile = m_tempDir->Path() + std::to_string(run.index + 1) + ".wav";
  temp.m_strOutputDir = m_tempDir->Path();
  CEncodeSession::Options options;
  options.normFactor = factor;
  options.abort = &run.abort;
  options.intermediate = true;
  CEncodeSession session(CreateEncoderObject(ENCODER_WAV_FIXED), temp, options);
  int status = session.Init();
  if (status == MIVU_OK) status = EncodeStream(run, source, session);
  if (status != MIVU_OK) return status;
  if (!session.Commit(true)) {
    run.error = session.Error();
    return MIVU_ERROR;
  }
  wav = temp.m_strOutFile;
  run.wavToDelete = wav;
  return MIVU_OK;
}

int CConversionJob::EncodeTask(Run& run) {
  CTrackTask& t = run.task;
  std::shared_ptr<CEncoder> encoder = CreateEncoderObject(t.m_nEncoderId);
  if (!encoder) {
    Message(run, "The encoder " + std::to_string(t.m_nEncoderId) + " is not available in this build");
    run.error = "encoder not available";
    return kSkipped;
  }
  run.encoder = encoder;
  if (!CreateOutputDirectory(t.m_strOutputDir)) {
    Message(run, GetString(3069) + t.m_strOutputDir);
    run.error = "the output folder cannot be created";
    return kSkipped;
  }
  SweepOutputFolder(t.m_strOutputDir);

  // Normalizing a WAV file in place, without encoding (dropped files).
  if (!t.m_bEncode) {
    // Nothing is written under a new name here, so the turn passes at once and later files do not
    // wait for the normalizing.
    PassTurn(run);
    if (!t.m_bNormalize) return 0;
    JobSignals signals;
    if (GetMaxWaveValue(t, signals) != 0) {
      run.error = "the file cannot be read";
      return MIVU_ERROR;
    }
    CalculateNormalizationFactor(t);
    // A factor of exactly 1.0 leaves the file untouched.
    if (t.m_dNormFactor == 1.0) return 0;
    if (NormWav(StripExtension(t.m_strFile), true, t.m_dNormFactor, signals) != 0) {
      run.error = "the normalized file cannot be written";
      return MIVU_ERROR;
    }
    return 0;
  }

  CEncodeSession::Options options;
  options.abort = &run.abort;
  // Decoders run on threads of their own; the encoder gets one too, so the three overlap.
  options.background = true;
  run.session = std::make_unique<CEncodeSession>(encoder, t, options);
  CEncodeSession& session = *run.session;
  if (int status = session.Init(); status != MIVU_OK) {
    Message(run, session.Error());
    run.error = session.Error();
    return status;
  }
  // The same file, however the two names are spelt (a relative name, a link).
  if (plym::SameFile(t.m_strOutFile, t.m_strFile)) {
    Message(run, FormatString(3204, t.m_strFile.c_str(), t.m_strOutFile.c_str()));
    run.error = "the output would replace the input";
    return MIVU_ERROR;
  }
  // The name is claimed before the overwrite question, so two files of this job are never asked
  // about the same output. Both happen before the turn passes, so the questions come in list
  // order.
  if (!ClaimOutput(run, t.m_strOutFile)) return kSkipped;
  if (CheckOverwrite(t.m_strOutFile, true, m_overwriteAll, m_skipAll) != 0) {
    run.error = kKeptExistingReason;
    return MIVU_FILEOPEN_ERROR;
  }
  PassTurn(run);

  // One plug-in stream plays at a time: when several files are converted at once, a file that
  // needs the plug-ins is decoded into the job's folder first, which takes a fraction of its
  // encoding time, and encoded from there.
  std::string input = t.m_strFile;
  // The stream object is created only to learn its kind and is destroyed within this statement.
  const bool plugin = dynamic_cast<ISndStreamWinAmp*>(CreateSndStream(input).get()) != nullptr;
  // An intermediate WAV is needed for encoders without chunk support, for normalizing (the peak is
  // probed on the WAV), and for a plug-in source while more than one worker runs.
  const bool needWav = !encoder->GetChunkSupport() || t.m_bNormalize || (plugin && m_workers > 1);
  if (needWav) {
    if (int status = PrepareWav(run, t.m_strFile, 1.0, input); status != MIVU_OK) {
      // A negative status means the source could not be read; it is reported as MIVU_ERROR.
      if (status < 0) Message(run, GetString(3097) + "\r\n" + t.m_strFile);
      return status < 0 ? MIVU_ERROR : status;
    }
  }
  if (t.m_bNormalize) {
    CTrackTask probe = t;
    probe.m_strFile = input;
    JobSignals signals;
    // When the peak cannot be read, the task's normalization factor is not recomputed.
    if (GetMaxWaveValue(probe, signals) == 0) {
      t.m_nPeakValue = probe.m_nPeakValue;
      CalculateNormalizationFactor(t);
    }
  }
  int status;
  if (!encoder->GetChunkSupport()) {
    // External encoders read a finished WAV file (normalized into the job's folder when asked).
    if (t.m_dNormFactor != 1.0 && (status = PrepareWav(run, input, t.m_dNormFactor, input)) != MIVU_OK) return status;
    status = session.EncodeWavFile(input, &run.percent, &run.abortRequested);
    if (status != MIVU_OK) run.error = session.Error();
  } else {
    encoder->SetNormFactor(t.m_dNormFactor);
    CTrackLoudness loudness(m_replayGain.truePeak);
    // Loudness is measured only with ReplayGain enabled; the tags are built only after a
    // successful encode.
    if (m_replayGain.enabled) run.loudness = &loudness;
    status = EncodeStream(run, input, session);
    run.loudness = nullptr;
    if (status == MIVU_OK) TrackLoudnessTags(loudness, t.m_dNormFactor, run.loudnessTags);
    if (status < 0) {
      Message(run, GetString(3097) + "\r\n" + t.m_strFile);
      return MIVU_ERROR;
    }
  }
  if (status != MIVU_OK) {
    if (run.error.empty()) run.error = session.Error();
    Message(run, t.m_strFile + ": " + run.error);
    return status;
  }
  // The source's tags, in the output's own format.
  if (!run.abort) {
    int versions = Id3VersionsToWrite(Config().ID3Version, encoder->GetId3V1Support(), encoder->GetId3V2Support());
    std::string error;
    if (!CopySourceTags(t.m_strFile, session.WorkingFile(), (versions & 1) != 0, &error))
      PLYM_TRACE0(TraceModule::ID3Tag, "tags of %s not copied: %s\n", t.m_strFile.c_str(), error.c_str());
    // The source's own loudness tags, when it had any, are replaced by the measured ones.
    if (run.loudnessTags.haveTrack && !WriteLoudnessTags(session.WorkingFile(), run.loudnessTags, &error)) {
      PLYM_TRACE0(TraceModule::ID3Tag, "ReplayGain of %s not written: %s\n", t.m_strFile.c_str(), error.c_str());
      // When writing fails, the measured tags are cleared, so the outcome does not report loudness
      // that is not in the file.
      run.loudnessTags = {};
    }
  }
  return MIVU_OK;
}

int CConversionJob::DecodeTask(Run& run) {
  CTrackTask& t = run.task;
  // A folder that cannot be created is reported, but the task goes on and fails later if the
  // folder is really missing.
  if (!CreateOutputDirectory(t.m_strOutputDir)) Message(run, GetString(3069) + t.m_strOutputDir);
  SweepOutputFolder(t.m_strOutputDir);
  CTrackTask& out = run.output;
  out = t;
  // The output is the source's name with ".wav", in the output folder: "a/b/x.mp3" gives output
  // folder + "x.wav".
  out.m_strFile = t.m_strOutputDir + FileNameOf(StripExtension(t.m_strFile)) + ".wav";
  if (plym::SameFile(out.m_strFile, t.m_strFile)) {
    Message(run, FormatString(3204, t.m_strFile.c_str(), out.m_strFile.c_str()));
    run.error = "the output would replace the input";
    return kSkipped;
  }
  if (!ClaimOutput(run, out.m_strFile)) return kSkipped;
  // A local skipAll means "No to All" is never remembered for later files; instead stopsJob ends
  // the job once this file is published.
  bool skipAll = false;  // asked anew for every file: "No to All" ends the job
  if (CheckOverwrite(out.m_strFile, true, m_overwriteAll, skipAll) != 0) {
    run.stopsJob = skipAll;
    run.error = kKeptExistingReason;
    return kSkipped;
  }
  PassTurn(run);
  CEncodeSession::Options options;
  options.abort = &run.abort;
  run.session = std::make_unique<CEncodeSession>(CreateEncoderObject(ENCODER_WAV_FIXED), out, options);
  int status = run.session->Init();
  if (status == MIVU_OK) status = EncodeStream(run, t.m_strFile, *run.session);
  // A file that cannot be read is passed over without a message.
  if (status < 0) return kSkipped;
  if (status != MIVU_OK) {
    Message(run, t.m_strFile + ": " + run.error);
    return status;
  }
  // The source task's output name is what FinishInOrder normalizes and reports.
  t.m_strOutFile = out.m_strOutFile;
  return MIVU_OK;
}

void CConversionJob::Publish(Run& finished) {
  // Marking this run done and publishing every consecutive done run from m_published happen under
  // one publisher. A run that finishes ahead of an unfinished earlier one is published later by
  // whoever completes the gap.
  std::lock_guard order(m_publishLock);  // one publisher at a time, files in list order
  {
    std::lock_guard lock(m_lock);
    finished.done = true;
  }
  for (;;) {
    Run* run = nullptr;
    {
      std::lock_guard lock(m_lock);
      // Runs after m_stopAfter are never published, even when they are done.
      if (m_published < m_taskCount && m_runs[size_t(m_published)]->done && m_published <= m_stopAfter)
        run = m_runs[size_t(m_published)].get();
    }
    if (!run) break;
    // This is called outside m_lock because it shows messages and calls callbacks; m_publishLock
    // alone keeps it serial.
    FinishInOrder(*run);
    {
      std::lock_guard lock(m_lock);
      ++m_published;
    }
    m_turnChanged.notify_all();  // a file waiting for this one's name
  }
}

void CConversionJob::FinishInOrder(Run& run) {
  CTrackTask& t = run.task;
  for (const std::string& text : run.messages) plym::UI().ShowMessage(text, plym::MessageKind::Error);
  if (run.result == 0 && run.session) {
    // The output goes in place only now, in list order.
    if (m_cancelled || !run.session->Commit(true)) {
      run.result = 1;
      run.error = m_cancelled ? "cancelled" : run.session->Error();
      if (!m_cancelled) plym::UI().ShowMessage(t.m_strFile + ": " + run.error, plym::MessageKind::Error);
    }
  }
  // The intermediate WAV is removed whether the file succeeded or not.
  if (!run.wavToDelete.empty()) std::remove(run.wavToDelete.c_str());
  // WAV decoding is normalized after the commit, with the peak that EncodeStream measured while
  // decoding.
  if (run.result == 0 && m_mode == Mode::DecodeToWav && t.m_bNormalize) {
    const CConfig& c = Config();
    double factor =
        DecodeNormalizationFactor(run.peak, c.NormLowLevel, c.NormHighLevel, c.LNormFactor, c.HNormFactor);
    if (factor != 1.0) {
      PLYM_TRACE0(TraceModule::MP3ToWavDlg, "CMP3ToWavDlg::Normalizing Track/File %s with factor %f\n",
                  t.m_strOutFile.c_str(), factor);
      JobSignals signals;
      if (NormWav(StripExtension(t.m_strOutFile), true, factor, signals) != 0) {
        run.result = 1;
        run.error = "the normalized file cannot be written";
        plym::UI().ShowMessage(t.m_strOutFile + ": " + run.error, plym::MessageKind::Error);
      }
    }
  }
  // The source goes only when its output is in place under another name.
  if (run.result == 0 && t.m_bDeleteWav && !m_cancelled && !plym::SameFile(t.m_strFile, t.m_strOutFile))
    std::remove(t.m_strFile.c_str());
  // A failed file gives its name back before m_published advances, so a file waiting in
  // ClaimOutput can then take the name.
  if (run.result != 0) m_claims.Release(run.index);
  if (run.result == 0 && m_mode == Mode::Encode && t.m_bRiffWav && run.encoder && run.encoder->GetRiffWavSupport()) {
    std::string mpeg = t.m_strOutFile;
    if (MP3ToRiffWav(t, run.encoder->nBitRate, run.sampleRate, run.channels) != 0) {
      plym::UI().ShowMessage(FormatString(3167, ReplaceExtension(mpeg, "wav").c_str()), plym::MessageKind::Error);
      run.result = 1;
    }
  }
  if (run.result == 0 && m_mode == Mode::Encode && t.m_bEncode) AddToPlayList(t, m_taskCount);
  run.session.reset();

  ConversionOutcome o;
  o.taskIndex = run.index;
  o.source = run.task.m_strFile;
  // The file is the output when one was made, the source itself after an in-place normalize
  // without encoding, and empty on failure.
  o.file = run.result == 0 ? (t.m_bEncode || m_mode == Mode::DecodeToWav ? t.m_strOutFile : t.m_strFile) : "";
  o.result = run.result;
  o.error = run.result == 0 ? "" : run.error;
  if (run.result == 0) o.loudness = run.loudnessTags;
  {
    std::lock_guard lock(m_lock);
    m_outcomes.push_back(o);
  }
  StatusReporter().TrackFinish(run.result, 0, 0);
  if (m_callbacks.fileFinished) m_callbacks.fileFinished(o);
  // The job stops where a one-at-a-time job would have: after a failure, a cancel or "No to All".
  if ((run.result != 0 && run.result != kSkipped) || run.stopsJob) StopAfter(run.index);
}

void CConversionJob::Tick() {
  std::lock_guard lock(m_lock);
  ConversionDisplay d;
  d.caption = GetString(3085);
  d.filesTotal = m_taskCount;
  d.filesDone = int(m_outcomes.size());
  // Each published file counts 100, each done but unpublished file 100, and each active file its
  // percent, averaged over all tasks. For example, 4 tasks with one published and one active at 50
  // give (100 + 50) / 4 = 37.
  long sum = 100L * d.filesDone;
  // This starts at m_published because published files are already counted through m_outcomes.
  for (size_t i = size_t(m_published); i < m_runs.size(); ++i) {
    const Run& r = *m_runs[i];
    if (r.done) {
      sum += 100;
    } else if (r.active) {
      sum += r.percent;
      d.inFlight.push_back({r.index, FileNameOf(r.task.m_strFile), r.percent});
    }
  }
  d.percent = m_taskCount > 0 ? int(sum / m_taskCount) : 0;
  if (!d.inFlight.empty()) {
    const ConversionDisplay::File& first = d.inFlight.front();
    d.info1 = FormatString(3080, first.taskIndex + 1, m_taskCount);
    if (d.inFlight.size() > 1) d.info1 += " + " + std::to_string(d.inFlight.size() - 1);
    d.target = FormatString(3078, FileNameOf(StripExtension(m_runs[size_t(first.taskIndex)]->task.m_strFile)).c_str());
    // This is the target cut to fit one line: kept whole up to 65 characters, else its head, " ...
    // " and its last 60 characters.
    d.info2 = ShortenForDisplay(d.target, 65, 60);
  } else {
    d.info1 = FormatString(3083, std::min(d.filesDone + 1, std::max(1, m_taskCount)), m_taskCount);
  }
  const char* doing = m_mode == Mode::DecodeToWav ? "decoding" : "converting";
  if (!d.inFlight.empty()) {
    d.header = "File " + std::to_string(d.inFlight.front().taskIndex + 1) + " of " + std::to_string(m_taskCount) +
               " \u2014 " + doing;
    if (d.inFlight.size() > 1) d.header += "; " + std::to_string(d.inFlight.size() - 1) + " more " + doing;
  } else {
    d.header = d.filesDone >= m_taskCount ? "Finishing" : "Starting";
  }
  const long jobMs =
      long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_startTime).count());
  d.jobLine = std::to_string(d.filesDone) + " of " + std::to_string(m_taskCount) + " files done \u2014 " +
              ElapsedAndLeft(jobMs, d.percent / 100.0);
  // The estimator is fed the same overall percent that the display shows.
  m_estimator.Update(d.percent);
  d.info3 = FormatString(3070, CTimeEstimator::FormatMinSec(m_estimator.Elapsed()).c_str(),
                         CTimeEstimator::FormatMinSec(m_estimator.Remaining()).c_str(),
                         CTimeEstimator::FormatMinSec(m_estimator.Total()).c_str());
  m_display = d;
}

ConversionDisplay CConversionJob::Display() const {
  std::lock_guard lock(m_lock);
  return m_display;
}
