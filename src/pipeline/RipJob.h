// The ripping job: turns the tasks of the task list into files on a worker thread, one task at a
// time (extract, normalize, encode, tag, playlists, status records), and keeps everything a
// progress view shows. Front ends call Start, then Tick every 800 ms and read Display(); Close
// ends the job (cancelling it when the worker still runs).
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Sync.h"
#include "pipeline/JobSignals.h"
#include "pipeline/OwnedFiles.h"
#include "pipeline/RipStatusFile.h"
#include "pipeline/TimeEstimator.h"
#include "pipeline/TrackTask.h"

class CDreloLibrary;
class CEncoder;

// What a progress view shows, formatted by the last tick.
struct RipDisplay {
  int step = 0;
  int bar1 = 0;          // percent of the current step
  int bar2 = 0;          // jitter position while extracting
  std::string bar2Text;  // "Jitter (errors: n)"
  std::string info1;     // what the job does
  std::string info2;     // the target file
  std::string info3;     // times
  std::string peakText;
};

// How one task ended.
struct TrackOutcome {
  int taskIndex = 0;
  int trackNumber = 0;
  std::string file;  // the output file (when the task produced one)
  int result = 0;    // 0 done, 2 skipped, kStepTrackFailed failed, other values abort the job
  int jitterErrors = 0;
  std::string error;  // why the track was skipped or failed (empty when done or cancelled)
};

// Step result of a track the disc could not deliver: its output is removed and the job goes on.
inline constexpr int kStepTrackFailed = 3;

class CRipJob {
 public:
  enum Step { kStepIdle = 0, kStepExtracting = 1, kStepConverting = 2, kStepNormalizing = 4, kStepPeak = 8 };

  struct Callbacks {
    std::function<void(const TrackOutcome&)> trackFinished;  // on the worker thread, after every task
    std::function<void(bool completed)> jobClosed;           // from Close; false when cancelled
    std::function<void(int percent)> chunkRead;              // on the worker thread, after every read
  };

  // Clears the task list: a new job starts empty, whatever the last one left.
  explicit CRipJob(CTrackTaskList& tasks = TrackTaskList());
  ~CRipJob();
  CRipJob(const CRipJob&) = delete;
  CRipJob& operator=(const CRipJob&) = delete;

  void SetCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }
  // The CD library the job reads from (the process-wide one by default).
  void SetLibrary(CDreloLibrary& library) { m_library = &library; }

  // Starts the worker on the tasks of the list.
  void Start();
  // True once the worker has ended (within the time-out).
  bool WaitForFinished(std::chrono::milliseconds timeout);
  // Ends the job: a running worker is told to stop after its current read and waited for; then
  // the tray is released, the disc ejected and the computer powered off when the settings ask
  // for it and the job was not cancelled. Returns true when the job completed (not cancelled).
  bool Close();
  // Asks the worker to stop after the current operation, without waiting.
  void RequestCancel() {
    m_cancelRequested = true;
    m_signals.Abort();
  }

  // The display timer (every 800 ms): updates the estimator and the texts.
  void Tick();
  RipDisplay Display() const;

  JobSignals& Signals() { return m_signals; }
  std::vector<TrackOutcome> Outcomes() const;
  bool IsRunning() const { return !m_finished.IsSet() && m_started; }

  // Step pieces, exposed for the steps' own files and for tests. The steps that write the task's
  // output leave it in PendingOutput() under a temporary name; the job renames it into place once
  // the track is complete.
  CTrackTask& Current() { return m_current; }
  int RipToEncoder(int encoderId, bool tempWav, bool& skipAll);
  int WavToMpeg(int& sampleRate, int& channels, bool writeId3V2, bool& skipAll);
  void SetJobStep(int step);
  CPartFile* PendingOutput() { return m_output.get(); }

 private:
  void RipFunc();
  int RunTask(int index, bool& skipAll, std::unique_ptr<CEncoder>& encoder, bool& viaTemp);
  void FinishTask(int index, int result, bool viaTemp);
  void KeepOrDeleteTempWav();
  void CloseStatusFile() { m_statusFile.reset(); }
  // The overwrite question for the task's output; remembers whether a file there may be replaced.
  bool MayWrite(const std::string& file, bool& skipAll);
  // Records why the track did not complete (shown, and written into its status record); returns `result`.
  int TrackProblem(int result, const std::string& reason);
  // The job's private folder for intermediate files, made on first use.
  bool EnsureTempDir();
  // Tags (and wraps) the pending output, then renames it into place. 0, or a result code with the
  // reason recorded.
  struct OutputSteps {
    bool tag = false;
    bool riffWav = false;
    int rate = 44100, channels = 2;
  };
  int CompleteOutput(const CEncoder& encoder, const OutputSteps& steps, bool& skipAll);
  // Publishes the peak and the factor for the display.
  void SetPeak(int peak);
  void SetNormFactor(double factor);

  CTrackTaskList& m_tasks;
  CDreloLibrary* m_library;
  Callbacks m_callbacks;
  JobSignals m_signals;
  CTrackTask m_current;
  int m_taskIndex = 0;
  int m_taskCount = 0;
  bool m_overwriteAll = false;
  bool m_keepWav = false;
  bool m_ripsFromCD = false;
  bool m_started = false;
  bool m_closed = false;
  std::atomic<bool> m_cancelRequested{false};
  std::unique_ptr<CRipStatusFile> m_statusFile;
  std::unique_ptr<CPartFile> m_output;  // the current task's output until it is complete
  bool m_replaceOutput = false;         // the overwrite question allowed replacing a file
  std::string m_reason;                 // why the current task was skipped or failed
  CJobTempDir m_tempDir;
  std::vector<std::string> m_cleanedFolders;  // output folders already swept of leftovers
  plym::Event m_finished{true, false};
  std::thread m_worker;

  mutable std::mutex m_displayLock;
  int m_step = kStepIdle;
  long m_nominalMs = 0;  // the current task's duration, for the estimator
  CTimeEstimator m_estimator;
  RipDisplay m_display;
  std::string m_info1, m_info2;

  mutable std::mutex m_outcomeLock;
  std::vector<TrackOutcome> m_outcomes;
};

// 20 log10(peak / 32766) dB (-96 for 0) and the percentage of full scale.
double PeakDecibels(int peak);
int PeakPercent(int peak);
// The local time as "%A, %B %d, %Y %H:%M:%S", and seconds as "%H:%M:%S".
std::string LocalTimeText();
std::string DurationText(long seconds);
