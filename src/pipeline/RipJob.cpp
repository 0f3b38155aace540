#include "pipeline/RipJob.h"

#include "pipeline/TrackTags.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/Paths.h"
#include "core/Language.h"
#include "core/Trace.h"
#include "core/UserInterface.h"
#include "disc/DreloLibrary.h"
#include "encoders/Encode.h"
#include "metadata/StatusReporter.h"
#include "pipeline/CheckOverwrite.h"
#include "pipeline/FileNaming.h"
#include "pipeline/ID3Tag.h"
#include "pipeline/Normalize.h"
#include "pipeline/PlayList.h"
#include "pipeline/PowerControl.h"
#include "pipeline/RipEncodeRun.h"
#include "pipeline/RiffWav.h"
#include "pipeline/TrackTags.h"

double PeakDecibels(int peak) { return peak > 0 ? 20.0 * std::log10(double(peak) / 32766.0) : -96.0; }
int PeakPercent(int peak) { return int(double(peak) / 327.66); }

std::string LocalTimeText() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[128];
  std::strftime(buf, sizeof buf, "%A, %B %d, %Y %H:%M:%S", &tm);
  return buf;
}

std::string DurationText(long seconds) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02ld:%02ld:%02ld", seconds / 3600, (seconds / 60) % 60, seconds % 60);
  return buf;
}

CRipJob::CRipJob(CTrackTaskList& tasks) : m_tasks(tasks), m_library(&DreloLib()) { m_tasks.Clear(); }

CRipJob::~CRipJob() {
  if (m_worker.joinable()) {
    m_signals.Abort();
    m_worker.join();
  }
}

void CRipJob::Start() {
  m_taskCount = m_tasks.Count();
  int workers = m_requestedWorkers > 0 ? m_requestedWorkers : Config().RipEncodeJobs;
  if (workers <= 0) workers = int(std::max(1u, std::thread::hardware_concurrency()));
  m_encodeWorkers = std::max(1, std::min(workers, m_taskCount));
  m_stopAfter = -1;
  if (m_taskCount > 0) m_current = m_tasks.Get(0);
  m_ripsFromCD = m_taskCount > 0 && m_current.m_bRip;
  m_overwriteAll = false;
  m_keepWav = Config().RetainWavFile != 0;
  {
    std::lock_guard lock(m_displayLock);
    m_step = kStepIdle;
    // Tracks weigh their length; files (no sectors) weigh alike.
    m_taskWeights.clear();
    for (int i = 0; i < m_taskCount; ++i) {
      const CTrackTask& t = m_tasks.Get(i);
      m_taskWeights.push_back(t.m_bRip && t.m_nEndSector > t.m_nStartSector ? double(t.m_nEndSector - t.m_nStartSector) : 0.0);
    }
    double sum = 0;
    int measured = 0;
    for (double w : m_taskWeights) sum += w, measured += w > 0 ? 1 : 0;
    const double average = measured > 0 ? sum / measured : 1.0;
    m_weightTotal = 0;
    for (double& w : m_taskWeights) m_weightTotal += (w = w > 0 ? w : average);
    m_weightDone = m_jobFraction = 0;
    m_progressTask = -1;
    m_jobStart = m_stepStart = CTimeEstimator::Clock::now();
    m_header = m_taskCount > 0 ? "Starting" : "Nothing to do";
  }
  m_replayGain = ReplayGainSettings::Load();
  m_albumTracks.clear();
  m_finished.Reset();
  // Cleared here, not by the worker, and only when no cancel came first: a cancel requested just
  // before or after Start must not be lost.
  if (!m_cancelRequested) m_signals.ClearAbort();
  m_started = true;
  int priority = Config().ThreadPriority;
  m_worker = std::thread([this, priority] {
    plym::SetCurrentThreadPriority(priority);
    RipFunc();
  });
}

bool CRipJob::WaitForFinished(std::chrono::milliseconds timeout) { return m_finished.WaitFor(timeout); }

bool CRipJob::Close() {
  if (m_closed) return false;
  m_closed = true;
  bool cancelled = (m_started && !m_finished.IsSet()) || m_cancelRequested;
  m_signals.Abort();
  if (m_worker.joinable()) m_worker.join();
  m_library->LockTray(false);
  if (Config().EjectWhenFinished && m_ripsFromCD && !cancelled) m_library->Eject(true);
  SetJobStep(kStepIdle);
  Tick();
  if (!cancelled && Config().AutoShutDown == 1 && !PowerControl().PowerOff())
    plym::UI().ShowMessage(GetString(3098), plym::MessageKind::Error);
  if (m_callbacks.jobClosed) m_callbacks.jobClosed(!cancelled);
  return !cancelled;
}

std::vector<TrackOutcome> CRipJob::Outcomes() const {
  std::lock_guard lock(m_outcomeLock);
  return m_outcomes;
}

void CRipJob::SetJobStep(int step) {
  std::lock_guard lock(m_displayLock);
  m_step = step;
  m_signals.percent = 0;
  m_estimator.Start(m_nominalMs);
  m_stepStart = CTimeEstimator::Clock::now();
  if (step != kStepIdle && m_progressTask == m_taskIndex) m_stepOrdinal = std::min(m_stepOrdinal + 1, m_stepsExpected);
  m_stepNormalizes = m_current.m_bNormalize;
  SetHeader(step);
  m_target = FormatString(3078, FileNameOf(StripExtension(m_current.m_strFile)).c_str());
  m_info2 = ShortenForDisplay(m_target, 65, 60);
  int n = m_taskIndex + 1, total = m_taskCount;
  m_displayTask = m_taskIndex;
  switch (step) {
    case kStepExtracting: m_info1 = FormatString(3079, m_current.m_nTrackNumber, n, total); break;
    case kStepConverting: m_info1 = FormatString(3080, n, total); break;
    case kStepNormalizing: m_info1 = FormatString(3081, m_signals.normFactor.load(), n, total); break;
    case kStepPeak: m_info1 = FormatString(3082, n, total); break;
    default: m_info1 = FormatString(3083, n, total); break;
  }
}

void CRipJob::SetHeader(int step) {
  const int n = m_taskIndex + 1;
  const bool track = m_current.m_bRip;
  std::string what = (track ? "Track " : "File ") + std::to_string(n) + " of " + std::to_string(m_taskCount);
  // Tracks picked from the disc: the track's own number too when it differs from the position.
  if (track && m_current.m_nTrackNumber != n) what = "Track " + std::to_string(m_current.m_nTrackNumber) + " (" +
                                                      std::to_string(n) + " of " + std::to_string(m_taskCount) + ")";
  char factor[32];
  std::snprintf(factor, sizeof factor, "%.2f", m_signals.normFactor.load());
  switch (step) {
    case kStepExtracting: m_header = what + " \u2014 reading"; break;
    case kStepConverting: m_header = what + " \u2014 encoding"; break;
    case kStepNormalizing: m_header = what + " \u2014 normalizing (factor " + factor + ")"; break;
    case kStepPeak: m_header = what + " \u2014 measuring the peak level"; break;
    default: m_header = m_taskIndex >= m_taskCount ? std::string("Finishing") : what; break;
  }
}

void CRipJob::Tick() {
  std::lock_guard lock(m_displayLock);
  const auto now = CTimeEstimator::Clock::now();
  if (m_signals.restartEstimator.exchange(false)) {
    m_estimator.Start(m_nominalMs);
    m_stepStart = now;
  }
  int percent = m_signals.percent;
  m_estimator.Update(percent);
  std::string times = FormatString(3070, CTimeEstimator::FormatMinSec(m_estimator.Elapsed()).c_str(),
                                   CTimeEstimator::FormatMinSec(m_estimator.Remaining()).c_str(),
                                   CTimeEstimator::FormatMinSec(m_estimator.Total()).c_str());
  RipDisplay d;
  d.step = m_step;
  d.task = m_displayTask;
  d.tasks = m_taskCount;
  d.info1 = m_info1;
  // Tracks read earlier and still being encoded.
  if (m_step == kStepExtracting && m_encoding > 0) d.info1 += " + " + std::to_string(m_encoding.load());
  d.info2 = m_info2;
  // Only what the worker publishes: the task itself is the worker's alone.
  const int peak = m_signals.peakValue;
  const double factor = m_signals.normFactor;
  switch (m_step) {
    case kStepExtracting:
      d.bar1 = percent;
      d.bar2 = m_signals.jitterPosition;
      d.bar2Text = FormatString(3073, int(m_signals.jitterErrors));
      d.info3 = times;
      d.peakText = FormatString(3072, PeakDecibels(peak), PeakPercent(peak));
      break;
    case kStepConverting:
      d.bar1 = percent;
      d.info3 = times;
      d.peakText = FormatString(3099, factor);
      break;
    case kStepNormalizing:
      d.bar1 = percent;
      d.info3 = times;
      break;
    case kStepPeak:
      d.bar1 = percent;
      d.info3 = times;
      d.peakText = FormatString(3077, PeakDecibels(peak), PeakPercent(peak));
      break;
    default:
      break;
  }
  // The plain view.
  d.header = m_header;
  d.target = m_target;
  const int encoding = m_encoding.load();
  if (encoding > 0 && m_step == kStepExtracting) d.header += "; " + std::to_string(encoding) + " more encoding";
  auto ms = [](auto span) { return long(std::chrono::duration_cast<std::chrono::milliseconds>(span).count()); };
  if (m_step != kStepIdle) d.stepTimes = ElapsedAndLeft(ms(now - m_stepStart), percent / 100.0);
  d.showLevel = m_step == kStepExtracting || m_step == kStepPeak || (m_step == kStepConverting && m_stepNormalizes);
  double done = m_weightDone;
  if (m_progressTask >= 0 && m_progressTask < int(m_taskWeights.size()) && m_step != kStepIdle)
    done += m_taskWeights[size_t(m_progressTask)] * (std::max(0, m_stepOrdinal - 1) + std::clamp(percent, 0, 100) / 100.0) /
            std::max(1, m_stepsExpected);
  if (m_weightTotal > 0) m_jobFraction = std::clamp(std::max(m_jobFraction, done / m_weightTotal), 0.0, 1.0);
  d.jobPercent = int(m_jobFraction * 100);
  const int finished = int(m_outcomeCount.load());
  d.jobLine = std::to_string(finished) + " of " + std::to_string(m_taskCount) + (m_ripsFromCD ? " tracks" : " files") +
              " done \u2014 " + ElapsedAndLeft(ms(now - m_jobStart), m_jobFraction);
  m_display = d;
}

RipDisplay CRipJob::Display() const {
  std::lock_guard lock(m_displayLock);
  return m_display;
}

void CRipJob::SetPeak(int peak) {
  m_current.m_nPeakValue = peak;
  m_signals.peakValue = peak;
}

void CRipJob::SetNormFactor(double factor) {
  m_current.m_dNormFactor = factor;
  m_signals.normFactor = factor;
}

std::vector<int> CRipJob::ReadOrder() const {
  std::vector<int> order(static_cast<size_t>(m_taskCount));
  for (int i = 0; i < m_taskCount; ++i) order[size_t(i)] = i;
  // An image reads many times faster than the encoders work: the longest tracks go to the workers
  // first, so that no worker is left alone with a long track at the end. A drive reads in track
  // order (seeking costs more than it gains), and so do jobs with tracks outside the workers.
  if (m_encodeWorkers < 2 || !m_ripsFromCD || !m_library->IsImageDrive(m_library->CurrentDrive())) return order;
  std::set<std::string> outputs;
  for (int i = 0; i < m_taskCount; ++i) {
    // Tracks writing one file must meet in list order.
    const std::string output = WorkerOutputName(m_tasks.Get(i));
    if (output.empty() || !outputs.insert(output).second) return order;
  }
  auto length = [&](int i) {
    const CTrackTask& t = m_tasks.Get(i);
    return t.m_nEndSector - t.m_nStartSector;
  };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return length(a) > length(b); });
  return order;
}

void CRipJob::RipFunc() {
  m_taskIndex = 0;
  m_claims.Clear();
  CleanLeftoversOfKilledJobs(Config().GetTempDir());
  CConfig& cfg = Config();
  if (cfg.UseStatusServer && m_taskCount > 0)
    StatusReporter().AlbumStart(m_current.m_strArtist, m_current.m_strAlbum, m_current.m_nTotalTracks);
  bool skipAll = false;
  int result = 0;
  const std::vector<int> order = ReadOrder();
  m_nextPublish = std::is_sorted(order.begin(), order.end()) ? -1 : 0;
  for (size_t position = 0; position < order.size() && !m_signals.abort && m_stopAfter < 0; ++position) {
    m_taskIndex = order[position];
    const std::string output = m_encodeWorkers > 1 ? WorkerOutputName(m_tasks.Get(m_taskIndex)) : std::string();
    const bool onWorkers = !output.empty();
    // At most one WAV more than there are workers waits on disk. A track that is not encoded on
    // the workers, or that writes the file of a track before it, waits until those are finished
    // (the overwrite question then sees that file, as one at a time).
    WaitForRuns(onWorkers && !OutputOfARun(output) ? size_t(m_encodeWorkers) : 0, skipAll);
    if (m_signals.abort || m_stopAfter >= 0) break;
    m_readForWorkers = onWorkers;
    std::unique_ptr<CEncoder> encoder;
    bool viaTemp = false;
    result = RunTask(m_taskIndex, skipAll, encoder, viaTemp);
    if (onWorkers) {
      QueueRun(m_taskIndex, result);
      continue;
    }
    if (result != 0 && result != 2 && result != kStepTrackFailed) m_signals.Abort();
    FinishTask(m_taskIndex, result, viaTemp, m_signals.jitterErrors, m_signals.abort != 0);
  }
  m_taskIndex = m_taskCount;
  // Reading stopped: what was read is finished in list order, gaps or not.
  m_nextPublish = -1;
  WaitForRuns(0, skipAll);
  StopEncodeWorkers();
  m_readForWorkers = false;
  if (!m_outcomes.empty()) result = m_outcomes.back().result;
  m_tempDir.Remove();
  if (!m_signals.abort) TagAlbumLoudness();
  VerifyAndLog(!m_signals.abort);
  if (cfg.UseStatusServer) StatusReporter().AlbumFinish(result, 0);
  m_finished.Set();
}

int CRipJob::MayWrite(const std::string& file, bool& skipAll) {
  // A file this job wrote for another track is never replaced, whatever the overwrite setting says.
  int holder = -1;
  if (!m_claims.Claim(file, m_currentIndex, &holder)) {
    const std::string text =
        FormatString(3407, file.c_str(), m_tasks.Get(holder).m_nTrackNumber, m_current.m_nTrackNumber);
    plym::UI().ShowMessage(text, plym::MessageKind::Error);
    return TrackProblem(kStepTrackFailed, text);
  }
  struct stat st {};
  const bool exists = lstat(file.c_str(), &st) == 0;
  if (CheckOverwrite(file, true, m_overwriteAll, skipAll) != 0) {
    m_claims.Release(m_currentIndex);
    TrackProblem(2, FormatString(3401, file.c_str()));
    m_keptExisting = true;
    return 2;
  }
  m_replaceOutput = exists;
  return 0;
}

int CRipJob::TrackProblem(int result, const std::string& reason) {
  if (m_reason.empty()) m_reason = reason;
  PLYM_TRACE0(TraceModule::CopyDlg, "track %d: %s\n", m_current.m_nTrackNumber, reason.c_str());
  if (m_current.m_bRip) {
    // One record line per line: an external encoder's reason carries its last lines of output. A
    // failure ends with an abort line, so a track whose audio was read completely but never became
    // its output does not show as completed.
    const bool failed = result != 0 && result != 2;
    if (!m_statusFile) {
      m_statusFile = NewStatusFile(m_current.m_dwCddbId);
      // A track that failed before its rip began: its lines of an earlier rip no longer hold.
      if (failed) m_statusFile->ClearTrack(m_current.m_nTrackNumber);
      m_statusFile->SelectTrack(m_current.m_nTrackNumber);
    }
    std::vector<std::string> lines;
    for (size_t at = 0; at < reason.size();) {
      size_t end = std::min(reason.find('\n', at), reason.size());
      if (end > at) lines.push_back(reason.substr(at, end - at));
      at = end + 1;
    }
    if (failed && lines.empty()) lines.push_back(GetString(3406));
    for (size_t i = 0; i < lines.size(); ++i) {
      if (failed && i == 0) m_statusFile->WriteAbort(lines[i]);
      else m_statusFile->WriteInformation(lines[i]);
    }
  }
  return result;
}

std::unique_ptr<CRipStatusFile> CRipJob::NewStatusFile(uint32_t discId) {
  auto file = std::make_unique<CRipStatusFile>();
  file->SetProblemSink([this](const std::string& text) { NoteRecordProblem(text); });
  if (m_readForWorkers) file->Hold();
  file->Open(discId);
  return file;
}

void CRipJob::NoteRecordProblem(const std::string& text) {
  std::lock_guard lock(m_outcomeLock);
  if (std::find(m_recordProblems.begin(), m_recordProblems.end(), text) == m_recordProblems.end())
    m_recordProblems.push_back(text);
}

std::vector<std::string> CRipJob::RecordProblems() const {
  std::lock_guard lock(m_outcomeLock);
  return m_recordProblems;
}

bool CRipJob::EnsureTempDir() {
  if (!m_tempDir.Path().empty()) return true;
  const std::string parent = Config().GetTempDir();
  std::string error;
  if (m_tempDir.Create(parent, &error)) return true;
  TrackProblem(1, error);
  return false;
}

int CRipJob::RunTask(int index, bool& skipAll, std::unique_ptr<CEncoder>& encoder, bool& viaTemp) {
  m_current = m_tasks.Get(index);
  m_currentIndex = index;
  CTrackTask& t = m_current;
  SetNormFactor(1.0);
  SetPeak(0);
  {
    std::lock_guard lock(m_displayLock);
    m_nominalMs = long(t.m_nEndSector - t.m_nStartSector) * 1000 / 75;
  }
  m_output.reset();
  m_replaceOutput = false;
  m_reason.clear();
  m_keptExisting = false;
  m_haveChecksums = m_tested = false;
  m_loudness.reset();
  m_loudnessTagged = false;
  StatusReporter().TrackStart(t.m_strTrackName, t.m_nTrackNumber);

  encoder = CreateEncoderObject(t.m_nEncoderId);
  if (!encoder) {
    // An encoder the settings name but this program lacks: an error, not a silent skip.
    std::string text = FormatString(3400, t.m_nEncoderId);
    plym::UI().ShowMessage(text, plym::MessageKind::Error);
    return TrackProblem(MIVU_ERROR, text);
  }
  t.m_strOutFile = ReplaceExtension(t.m_strFile, encoder->GetExtension());
  bool onTheFly = t.m_bRip && t.m_bEncode && !t.m_bNormalize && encoder->GetChunkSupport() &&
                  encoder->GetOnTheFlyEncoding();
  // Extraction goes through a WAV in the job's own folder whenever something happens to the audio
  // before it becomes the output (encoding, or normalizing a WAV job).
  viaTemp = t.m_bRip && !onTheFly && (t.m_bEncode || t.m_bNormalize);
  {
    // The steps this task goes through, for the whole job's bar: reading, measuring and
    // normalizing, encoding (on the workers counts as one more).
    std::lock_guard lock(m_displayLock);
    m_progressTask = index;
    m_stepOrdinal = 0;
    m_stepsExpected = std::max(1, (t.m_bRip ? 1 : 0) + (t.m_bNormalize ? (t.m_bRip ? 1 : 2) : 0) +
                                      (t.m_bEncode && (!onTheFly || m_readForWorkers) ? 1 : 0));
  }

  if (!CreateOutputDirectory(t.m_strOutputDir)) {
    plym::UI().ShowMessage(GetString(3069) + t.m_strOutputDir, plym::MessageKind::Error);
    return TrackProblem(2, GetString(3069) + t.m_strOutputDir + ": " + std::strerror(errno));
  }
  if (std::find(m_cleanedFolders.begin(), m_cleanedFolders.end(), t.m_strOutputDir) == m_cleanedFolders.end()) {
    m_cleanedFolders.push_back(t.m_strOutputDir);
    CleanStalePartFiles(t.m_strOutputDir);
  }

  int result = 0;
  int rate = 44100, channels = 2;
  if (t.m_bRip && !viaTemp) {
    SetJobStep(kStepExtracting);
    if (m_readForWorkers) {
      // The rest happens when the track's encoding is done.
      result = ReadForWorkers(skipAll);
      SetJobStep(kStepIdle);
      return result;
    }
    result = RipToEncoder(onTheFly ? t.m_nEncoderId : ENCODER_WAV_FIXED, false, skipAll);
  } else {
    if (t.m_bRip && !m_signals.abort) {
      SetJobStep(kStepExtracting);
      result = EnsureTempDir() ? RipToEncoder(ENCODER_WAV_FIXED, true, skipAll) : MIVU_ERROR;
    }
    if (result == 0 && t.m_bNormalize && !m_signals.abort) {
      if (t.m_bEncode) {
        if (!t.m_bRip) {
          SetJobStep(kStepPeak);
          result = GetMaxWaveValue(t, m_signals);
        }
      } else if (t.m_nPeakValue == 0) {
        result = GetMaxWaveValue(t, m_signals);
      }
      if (result != 0) return TrackProblem(result, FormatString(3402, t.m_strFile.c_str()));
      m_signals.peakValue = t.m_nPeakValue;
      CalculateNormalizationFactor(t);
      SetNormFactor(t.m_dNormFactor);
      if (!t.m_bEncode && !m_signals.abort) {
        if (t.m_bRip) {
          // The extracted WAV becomes the output, scaled (a factor of 1.0 copies it).
          result = MayWrite(t.m_strOutFile, skipAll);
          if (result == 0) {
            auto output = std::make_unique<CPartFile>();
            std::string error;
            if (!output->Create(t.m_strOutFile, &error)) return TrackProblem(2, error);
            SetJobStep(kStepNormalizing);
            if (NormWavFile(t.m_strFile, output->Path(), t.m_dNormFactor, m_signals) != 0)
              return TrackProblem(1, FormatString(3403, t.m_strOutFile.c_str()));
            m_output = std::move(output);
          }
        } else if (t.m_dNormFactor != 1.0) {
          SetJobStep(kStepNormalizing);
          result = NormWav(StripExtension(t.m_strFile), true, t.m_dNormFactor, m_signals);
          if (result != 0) return TrackProblem(result, FormatString(3403, t.m_strFile.c_str()));
        }
      }
      if (t.m_bRip && m_statusFile) {
        char line[128];
        std::snprintf(line, sizeof line, "Normalizing Track with Factor %10.3f (peak value=%d)", t.m_dNormFactor,
                      t.m_nPeakValue);
        m_statusFile->WriteInformation(line);
      }
    }
    if (result == 0 && t.m_bEncode && !m_signals.abort) {
      SetJobStep(kStepConverting);
      result = WavToMpeg(rate, channels, t.m_bRip && Config().ID3Version > 1, skipAll);
    }
  }

  SetJobStep(kStepIdle);
  if (result != 0 || m_signals.abort) return result;
  return FinishOutput(*encoder, onTheFly, rate, channels, skipAll);
}

int CRipJob::FinishOutput(const CEncoder& encoder, bool onTheFly, int rate, int channels, bool& skipAll) {
  CTrackTask& t = m_current;
  if (m_output) {
    OutputSteps steps;
    steps.tag = onTheFly || (t.m_bEncode && t.m_bRip);
    steps.riffWav = t.m_bRiffWav && t.m_bEncode && encoder.GetRiffWavSupport();
    steps.rate = rate;
    steps.channels = channels;
    if (int r = CompleteOutput(encoder, steps, skipAll); r != 0) return r;
  }
  // A conversion's source goes only now that its output is complete.
  if (t.m_bDeleteWav && t.m_bEncode && !t.m_bRip && !plym::SameFile(t.m_strFile, t.m_strOutFile))
    std::remove(t.m_strFile.c_str());
  if (t.m_bRip) WriteCoverBeside(t.m_facts.coverFile, t.m_strOutFile);
  AddToPlayList(t, m_taskCount, [this](const std::string& text) { NoteRecordProblem(text); });
  return 0;
}

int CRipJob::CompleteOutput(const CEncoder& encoder, const OutputSteps& steps, bool& skipAll) {
  CTrackTask& t = m_current;
  if (steps.tag) {
    // Tags go into the file before it takes its name, so a finished name always has its tags.
    CTrackTask tagged = t;
    tagged.m_strOutFile = m_output->Path();
    std::string error;
    if (!WriteTrackTags(tagged, tagged.m_strOutFile, encoder.GetId3V1Support(), encoder.GetId3V2Support(), &error))
      TrackProblem(0, error);  // the audio is complete without them; the reason is shown
    if (const LoudnessTags loudness = CurrentLoudness(); loudness.haveTrack && t.m_bRip) {
      if (WriteLoudnessTags(m_output->Path(), loudness, &error))
        m_loudnessTagged = true;
      else
        TrackProblem(0, error);  // the file is complete without them
    }
    m_output->Reattach();  // a tag writer may have rewritten the file
  }
  if (steps.riffWav) {
    // The MPEG output becomes "NAME.wav": wrapped into a temporary file of its own, which then
    // takes the output's place (the MPEG file never appears).
    const std::string wav = ReplaceExtension(t.m_strOutFile, "wav");
    if (int refused = MayWrite(wav, skipAll)) return refused;
    auto wrapped = std::make_unique<CPartFile>();
    std::string error;
    if (!wrapped->Create(wav, &error)) return TrackProblem(1, error);
    if (WrapInRiffWav(m_output->Path(), encoder.nBitRate, steps.rate, steps.channels,
                      RiffWavLayerOf(t.m_strOutFile), wrapped->Path()) != 0) {
      plym::UI().ShowMessage(FormatString(3167, wav.c_str()), plym::MessageKind::Error);
      return TrackProblem(1, FormatString(3167, wav.c_str()));
    }
    m_output = std::move(wrapped);
    t.m_strOutFile = wav;
  }
  std::string error;
  if (!m_output->Commit(m_replaceOutput, &error)) {
    // Someone else made the file meanwhile: it is theirs, the track is skipped.
    struct stat st {};
    const bool taken = !m_replaceOutput && lstat(t.m_strOutFile.c_str(), &st) == 0;
    return TrackProblem(taken ? 2 : 1, error);
  }
  m_output.reset();
  return 0;
}

void CRipJob::FinishTask(int index, int result, bool viaTemp, int jitterErrors, bool cancelled) {
  CTrackTask& t = m_current;
  // An output that was not renamed into place goes; nothing under a final name is ever removed.
  m_output.reset();
  if (viaTemp && !t.m_strFile.empty() && t.m_strFile.rfind(m_tempDir.Path(), 0) == 0 && !m_tempDir.Path().empty()) {
    if (cancelled && result != 2)
      std::remove(t.m_strFile.c_str());
    else
      KeepOrDeleteTempWav();
  }
  // A name whose track wrote nothing is free again for the tracks after it.
  if (result != 0 || cancelled) m_claims.Release(index);
  TrackOutcome outcome;
  outcome.taskIndex = index;
  outcome.trackNumber = t.m_nTrackNumber;
  outcome.file =
      result == 0 && !cancelled ? (t.m_bEncode || t.m_bRip ? t.m_strOutFile : t.m_strFile) : std::string();
  outcome.result = cancelled && result == 0 ? 1 : result;
  outcome.jitterErrors = jitterErrors;
  outcome.error = m_reason;
  outcome.keptExisting = result == 2 && m_keptExisting;
  // Cancelled by the user; a failure that stopped the job is no cancel.
  outcome.cancelled = cancelled && m_cancelRequested && result != 2;
  if (t.m_bRip) outcome.peak = t.m_nPeakValue;
  outcome.haveChecksums = m_haveChecksums && result == 0 && !cancelled;
  outcome.checksums = m_checksums;
  outcome.tested = m_tested;
  outcome.testCrc = m_testCrc;
  if (outcome.result == 0 && !cancelled) {
    outcome.loudness = CurrentLoudness();
    if (outcome.loudness.haveTrack) {
      if (m_statusFile) m_statusFile->WriteInformation(LoudnessText(outcome.loudness));
      AlbumTrack album;
      {
        std::lock_guard lock(m_outcomeLock);
        album.outcome = m_outcomes.size();
      }
      album.loudness = m_loudness;
      album.factor = t.m_dNormFactor > 0 ? t.m_dNormFactor : 1.0;
      album.tagged = m_loudnessTagged;
      m_albumTracks.push_back(album);
    }
  }
  if (outcome.haveChecksums && m_statusFile) {
    char line[96];
    if (m_tested)
      std::snprintf(line, sizeof line, "CRC32 %08X, test read CRC32 %08X: %s", m_checksums.crc32, m_testCrc,
                    m_testCrc == m_checksums.crc32 ? "the same" : "DIFFERENT");
    else
      std::snprintf(line, sizeof line, "CRC32 %08X", m_checksums.crc32);
    m_statusFile->WriteInformation(line);
  }
  {
    std::lock_guard lock(m_outcomeLock);
    m_outcomes.push_back(outcome);
  }
  ++m_outcomeCount;
  {
    std::lock_guard lock(m_displayLock);
    if (index >= 0 && index < int(m_taskWeights.size())) m_weightDone += m_taskWeights[size_t(index)];
    if (m_progressTask == index) m_progressTask = -1;
  }
  if (m_callbacks.trackFinished) m_callbacks.trackFinished(outcome);
  StatusReporter().TrackFinish(result, 0, jitterErrors);
  CloseStatusFile();
}

LoudnessTags CRipJob::CurrentLoudness() const {
  LoudnessTags tags;
  if (m_loudness) TrackLoudnessTags(*m_loudness, m_current.m_dNormFactor > 0 ? m_current.m_dNormFactor : 1.0, tags);
  return tags;
}

void CRipJob::TagAlbumLoudness() {
  if (m_albumTracks.empty()) return;
  std::vector<const CTrackLoudness*> measured;
  for (const AlbumTrack& a : m_albumTracks) measured.push_back(a.loudness.get());
  double gain = 0, peak = 0;
  if (!AlbumLoudness(measured, gain, peak)) return;
  // The album peak is the loudest output's; a track scaled by a factor keeps the album's level
  // against the others through its own album gain.
  double albumPeak = 0;
  for (const AlbumTrack& a : m_albumTracks) albumPeak = std::max(albumPeak, a.loudness->Peak() * a.factor);
  std::vector<TrackOutcome> outcomes = Outcomes();
  for (const AlbumTrack& a : m_albumTracks) {
    if (a.outcome >= outcomes.size()) continue;
    TrackOutcome& o = outcomes[a.outcome];
    o.loudness.haveAlbum = true;
    o.loudness.albumGain = gain - 20 * std::log10(a.factor);
    o.loudness.albumPeak = albumPeak;
    std::string error;
    if (a.tagged && !o.file.empty() && !RetagLoudnessInPlace(o.file, o.loudness, &error)) {
      o.loudness.haveAlbum = false;
      PLYM_TRACE0(TraceModule::CopyDlg, "album gain of %s: %s\n", o.file.c_str(), error.c_str());
      if (o.error.empty()) o.error = error;
    }
  }
  std::lock_guard lock(m_outcomeLock);
  m_outcomes = outcomes;
}

void CRipJob::KeepOrDeleteTempWav() {
  CTrackTask& t = m_current;
  if (!m_keepWav) {
    std::remove(t.m_strFile.c_str());
    return;
  }
  // Beside the output under its base name; numbered when that name is taken, never replacing.
  const std::string base = plym::SplitPath(t.m_strFile).stem;
  std::string error;
  for (int i = -1; i < 1000; ++i) {
    std::string target = t.m_strOutputDir + FitFileName(i < 0 ? base + ".wav" : base + "_" + std::to_string(i) + ".wav");
    struct stat st {};
    if (lstat(target.c_str(), &st) == 0) continue;
    if (MoveFileNoReplace(t.m_strFile, target, &error)) return;
    if (lstat(target.c_str(), &st) != 0) break;  // not a name clash: give up with the reason
  }
  TrackProblem(0, error);
  std::remove(t.m_strFile.c_str());
}
