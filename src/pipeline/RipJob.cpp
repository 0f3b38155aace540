#include "pipeline/RipJob.h"

#include <cmath>
#include <cstdio>
#include <ctime>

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
#include "pipeline/RiffWav.h"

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
  if (m_taskCount > 0) m_current = m_tasks.Get(0);
  m_ripsFromCD = m_taskCount > 0 && m_current.m_bRip;
  m_overwriteAll = false;
  m_step = kStepIdle;
  m_keepWav = Config().RetainWavFile != 0;
  m_finished.Reset();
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
  m_estimator.Start(long(m_current.m_nEndSector - m_current.m_nStartSector) * 1000 / 75);
  m_info2 = ShortenForDisplay(FormatString(3078, FileNameOf(StripExtension(m_current.m_strFile)).c_str()), 65, 60);
  int n = m_taskIndex + 1, total = m_taskCount;
  switch (step) {
    case kStepExtracting: m_info1 = FormatString(3079, m_current.m_nTrackNumber, n, total); break;
    case kStepConverting: m_info1 = FormatString(3080, n, total); break;
    case kStepNormalizing: m_info1 = FormatString(3081, m_current.m_dNormFactor, n, total); break;
    case kStepPeak: m_info1 = FormatString(3082, n, total); break;
    default: m_info1 = FormatString(3083, n, total); break;
  }
}

void CRipJob::Tick() {
  std::lock_guard lock(m_displayLock);
  if (m_signals.restartEstimator.exchange(false))
    m_estimator.Start(long(m_current.m_nEndSector - m_current.m_nStartSector) * 1000 / 75);
  int percent = m_signals.percent;
  m_estimator.Update(percent);
  std::string times = FormatString(3070, CTimeEstimator::FormatMinSec(m_estimator.Elapsed()).c_str(),
                                   CTimeEstimator::FormatMinSec(m_estimator.Remaining()).c_str(),
                                   CTimeEstimator::FormatMinSec(m_estimator.Total()).c_str());
  RipDisplay d;
  d.step = m_step;
  d.info1 = m_info1;
  d.info2 = m_info2;
  int peak = m_current.m_nPeakValue;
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
      d.peakText = FormatString(3099, m_current.m_dNormFactor);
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
  m_display = d;
}

RipDisplay CRipJob::Display() const {
  std::lock_guard lock(m_displayLock);
  return m_display;
}

void CRipJob::RipFunc() {
  m_taskIndex = 0;
  m_signals.ClearAbort();
  CConfig& cfg = Config();
  if (cfg.UseStatusServer && m_taskCount > 0)
    StatusReporter().AlbumStart(m_current.m_strArtist, m_current.m_strAlbum, m_current.m_nTotalTracks);
  bool skipAll = false;
  int result = 0;
  while (m_taskIndex < m_taskCount && !m_signals.abort) {
    std::unique_ptr<CEncoder> encoder;
    bool viaTemp = false;
    result = RunTask(m_taskIndex, skipAll, encoder, viaTemp);
    if (result != 0 && result != 2) m_signals.Abort();
    FinishTask(m_taskIndex, result, viaTemp);
    ++m_taskIndex;
  }
  if (cfg.UseStatusServer) StatusReporter().AlbumFinish(result, 0);
  m_finished.Set();
}

int CRipJob::RunTask(int index, bool& skipAll, std::unique_ptr<CEncoder>& encoder, bool& viaTemp) {
  {
    std::lock_guard lock(m_displayLock);
    m_current = m_tasks.Get(index);
    m_current.m_dNormFactor = 1.0;
    m_current.m_nPeakValue = 0;
  }
  StatusReporter().TrackStart(m_current.m_strTrackName, m_current.m_nTrackNumber);
  CTrackTask& t = m_current;

  encoder = CreateEncoderObject(t.m_nEncoderId);
  if (!encoder) {
    plym::UI().ShowMessage("The encoder " + std::to_string(t.m_nEncoderId) + " is not available in this build",
                           plym::MessageKind::Error);
    return 2;
  }
  t.m_strOutFile = ReplaceExtension(t.m_strFile, encoder->GetExtension());
  bool onTheFly = t.m_bRip && t.m_bEncode && !t.m_bNormalize && encoder->GetChunkSupport() &&
                  encoder->GetOnTheFlyEncoding();
  viaTemp = t.m_bRip && t.m_bEncode && !onTheFly;

  if (!CreateOutputDirectory(t.m_strOutputDir)) {
    plym::UI().ShowMessage(GetString(3069) + t.m_strOutputDir, plym::MessageKind::Error);
    return 2;
  }

  int result = 0;
  int rate = 44100, channels = 2;
  if (onTheFly) {
    SetJobStep(kStepExtracting);
    result = RipToEncoder(t.m_nEncoderId, false, skipAll);
  } else {
    if (t.m_bRip && !m_signals.abort) {
      SetJobStep(kStepExtracting);
      if (t.m_bEncode) t.m_strFile = Config().GetTempDir() + FileNameOf(t.m_strFile);
      result = RipToEncoder(ENCODER_WAV_FIXED, viaTemp, skipAll);
    }
    if (result == 0 && t.m_bNormalize && !m_signals.abort) {
      if (t.m_bEncode) {
        if (!t.m_bRip) {
          SetJobStep(kStepPeak);
          result = GetMaxWaveValue(t, m_signals);
        }
        CalculateNormalizationFactor(t);
      } else {
        if (t.m_nPeakValue == 0) result = GetMaxWaveValue(t, m_signals);
        CalculateNormalizationFactor(t);
        if (result == 0 && t.m_dNormFactor != 1.0 && !m_signals.abort) {
          SetJobStep(kStepNormalizing);
          result = NormWav(StripExtension(t.m_strFile), true, t.m_dNormFactor, m_signals);
        }
      }
      if (t.m_bRip && m_statusFile) {
        char line[128];
        std::snprintf(line, sizeof line, "Normalizing Track with Factor %10.3f (peak value=%d)", t.m_dNormFactor,
                      t.m_nPeakValue);
        m_statusFile->WriteInformation(line);
      }
    }
    if (result == 0) {
      if (t.m_bEncode && !m_signals.abort) {
        SetJobStep(kStepConverting);
        result = WavToMpeg(rate, channels, t.m_bRip && Config().ID3Version > 1, skipAll);
      }
      if (result == 0 && t.m_bDeleteWav && !m_signals.abort && !viaTemp) std::remove(t.m_strFile.c_str());
    }
  }

  SetJobStep(kStepIdle);
  if (result != 0) return result;
  if (!m_signals.abort && (onTheFly || (t.m_bEncode && t.m_bRip)))
    WriteId3Tag(t, encoder->GetId3V1Support(), encoder->GetId3V2Support());
  if (t.m_bRiffWav && t.m_bEncode && encoder->GetRiffWavSupport() && !m_signals.abort) {
    std::string mpeg = t.m_strOutFile;
    if (MP3ToRiffWav(t, encoder->nBitRate, rate, channels) != 0) {
      plym::UI().ShowMessage(FormatString(3167, ReplaceExtension(mpeg, "wav").c_str()), plym::MessageKind::Error);
      return 1;
    }
  }
  if (!m_signals.abort) AddToPlayList(t, m_taskCount);
  return 0;
}

void CRipJob::FinishTask(int index, int result, bool viaTemp) {
  CTrackTask& t = m_current;
  if (m_signals.abort && result != 2 && t.m_bRip) {
    // No partial output stays: neither the intermediate WAV nor the encoder's file.
    std::remove(t.m_strFile.c_str());
    if (t.m_bEncode) std::remove(t.m_strOutFile.c_str());
  } else if (viaTemp) {
    KeepOrDeleteTempWav();
  }
  TrackOutcome outcome;
  outcome.taskIndex = index;
  outcome.trackNumber = t.m_nTrackNumber;
  outcome.file = result == 0 ? (t.m_bEncode || t.m_bRip ? t.m_strOutFile : t.m_strFile) : std::string();
  outcome.result = m_signals.abort && result == 0 ? 1 : result;
  outcome.jitterErrors = m_signals.jitterErrors;
  {
    std::lock_guard lock(m_outcomeLock);
    m_outcomes.push_back(outcome);
  }
  if (m_callbacks.trackFinished) m_callbacks.trackFinished(outcome);
  StatusReporter().TrackFinish(result, 0, m_signals.jitterErrors);
  CloseStatusFile();
}

void CRipJob::KeepOrDeleteTempWav() {
  CTrackTask& t = m_current;
  if (!m_keepWav) {
    std::remove(t.m_strFile.c_str());
    return;
  }
  std::string name = FileNameOf(t.m_strFile);
  size_t dot = name.rfind('.');
  // An "extension" of five or more characters (dot included) is part of the name.
  if (dot != std::string::npos && name.size() - dot < 5) name.erase(dot);
  std::string target = t.m_strOutputDir + name + ".wav";
  for (int i = 0; plym::FileExists(target); ++i) target = t.m_strOutputDir + name + "_" + std::to_string(i) + ".wav";
  if (std::rename(t.m_strFile.c_str(), target.c_str()) != 0) {
    // Across file systems a rename fails: copy through a new file instead.
    std::string content;
    if (plym::ReadWholeFile(t.m_strFile, content) && plym::WriteFileAtomically(target, content, 0644))
      std::remove(t.m_strFile.c_str());
  }
}
