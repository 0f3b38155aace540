// The ripping job: turns the tasks of the task list into files on a worker thread, one task at a
// time (extract, normalize, encode, tag, playlists, status records), and keeps everything a
// progress view shows. Tracks encoded on the fly can be encoded on several threads instead: the
// worker then reads each track at full speed into a WAV of the job's own and goes on with the next
// one while encode workers turn the WAVs into outputs; the tracks are still finished (outputs put
// in place, playlists, status records, outcomes) one at a time in list order, so the result is
// that of the one-at-a-time job. Front ends call Start, then Tick every 800 ms and read Display(); Close
// ends the job (cancelling it when the worker still runs).
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Sync.h"
#include "pipeline/JobSignals.h"
#include "pipeline/Loudness.h"
#include "pipeline/OwnedFiles.h"
#include "pipeline/TrackChecksums.h"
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
  // The plain view of the same: "Track 2 of 5 — reading; 3 more encoding", the current step's
  // times, the whole job's bar and line ("2 of 5 tracks done — 1:02 elapsed, about 2:10 left"),
  // and whether the level line applies (reading, measuring, or encoding a track it normalizes).
  std::string header;
  std::string target;  // "To file: NAME" whole (a window cuts it to fit)
  std::string stepTimes;
  int jobPercent = 0;
  std::string jobLine;
  bool showLevel = false;
  int task = 0;   // the task being read (0-based) and the number of tasks
  int tasks = 0;
};

// How one task ended.
struct TrackOutcome {
  int taskIndex = 0;
  int trackNumber = 0;
  std::string file;  // the output file (when the task produced one)
  int result = 0;    // 0 done, 2 skipped, kStepTrackFailed failed, other values abort the job
  int jitterErrors = 0;
  std::string error;  // why the track was skipped or failed (empty when done or cancelled)
  int peak = 0;       // peak level of the audio read from the disc
  bool haveChecksums = false;  // the track was read from the disc, whole
  TrackChecksumValues checksums;
  bool tested = false;   // test and copy: the track was read twice
  uint32_t testCrc = 0;  // CRC32 of the test read
  std::string accurateRip;  // the AccurateRip verdict, once the disc was looked up
  std::string ctdb;         // the CUETools database's verdict for the track, once looked up
  bool keptExisting = false;  // skipped: the file was there and the answer was not to replace it
  bool cancelled = false;     // the job was cancelled before the track was complete
  LoudnessTags loudness;    // ReplayGain of the output (the album's once every track is done)
  bool CrcMismatch() const { return tested && haveChecksums && testCrc != checksums.crc32; }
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
  // The number of tracks encoded at once while the drive reads on; 0 (the default) takes the
  // "RipEncodeJobs" setting, whose 0 means one per processor core. 1 encodes as the track is read.
  void SetEncodeWorkers(int workers) { m_requestedWorkers = workers; }
  int EncodeWorkers() const { return m_encodeWorkers; }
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
  // After the job: what the AccurateRip lookup said (empty when the disc was not looked up) and the
  // rip log written (empty when none).
  std::string AccurateRipSummary() const;
  // The same for the CUETools database: its verdict for the rip and what the lookup said.
  std::string CtdbSummary() const;
  std::string RipLogFile() const;
  // The status records, logs and playlists the job could not write, one text each (file and
  // reason); a job
  // with any of them did not do all it was asked.
  std::vector<std::string> RecordProblems() const;
  bool IsRunning() const { return !m_finished.IsSet() && m_started; }
  int TaskCount() const { return m_taskCount; }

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
  void FinishTask(int index, int result, bool viaTemp, int jitterErrors, bool cancelled);
  // After a task's audio became its pending output: tags, wraps and renames it into place, adds
  // it to the playlists. 0, or the result code.
  int FinishOutput(const CEncoder& encoder, bool onTheFly, int rate, int channels, bool& skipAll);
  void KeepOrDeleteTempWav();
  // The checksums of the current track, started with the disc's first- and last-track rules.
  CTrackChecksums BeginChecksums() const;
  // Test and copy: reads the current track once without writing and keeps its CRC32; the reason
  // when the disc could not be read.
  std::string TestRead();
  // After the last task of a disc rip: the AccurateRip and CUETools database verdicts (into the
  // outcomes and the status records) and the rip log.
  void VerifyAndLog(bool completed);
  void CloseStatusFile() { m_statusFile.reset(); }
  // A measurement for the track about to be read; null when ReplayGain is off.
  std::shared_ptr<CTrackLoudness> BeginLoudness() const;
  // The current track's ReplayGain tags (none when it was not measured).
  LoudnessTags CurrentLoudness() const;
  // After the last track of a completed job: the album's gain and peak, into every output that
  // carries the track's and into the outcomes.
  void TagAlbumLoudness();
  // A status record writer whose failures count among RecordProblems().
  std::unique_ptr<CRipStatusFile> NewStatusFile(uint32_t discId);
  void NoteRecordProblem(const std::string& text);
  // The overwrite question for the task's output; remembers whether a file there may be replaced.
  // 0 when it may be written; 2 when it is skipped; kStepTrackFailed when another track of the job
  // wrote that file.
  int MayWrite(const std::string& file, bool& skipAll);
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
  // Encoding on workers (RipEncodeWorkers.cpp).
  struct EncodeRun;
  // The output file of a task whose encoding goes to the workers (an on-the-fly encoder that may
  // run in several instances at once); empty for the others.
  std::string WorkerOutputName(const CTrackTask& task) const;
  // Whether a track read and not finished yet writes `file`.
  bool OutputOfARun(const std::string& file);
  // Instead of RipToEncoder: opens the task's output, reads the track into the job's folder.
  int ReadForWorkers(bool& skipAll);
  // Takes the current task's state into its run and queues it for a worker (or marks it done when
  // the read did not succeed).
  void QueueRun(int index, int result);
  void EncodeWorker();
  void EncodeOneRun(EncodeRun& run);
  // A long FLAC track taken by a worker while others have nothing to do: plans its pieces (at most
  // `pieces`); false when the track stays whole.
  bool SplitRun(EncodeRun& run, int pieces);
  // After the last piece: the track's output from its pieces.
  void JoinRun(EncodeRun& run);
  // Finishes the runs that are done, in list order, until no more than `limit` are still to be
  // encoded (a run encoded but not finished holds no file of the job's).
  void WaitForRuns(size_t limit, bool& skipAll);
  // Under the run lock: the first run is done and next in list order; runs not encoded yet.
  bool FrontMayFinish() const;
  size_t RunsToEncode() const;
  // The order in which the tasks are read: list order, or longest first (see there).
  std::vector<int> ReadOrder() const;
  void PublishRun(EncodeRun& run, bool& skipAll);
  void StopEncodeWorkers();

  // Publishes the peak and the factor for the display.
  void SetPeak(int peak);
  void SetNormFactor(double factor);

  CTrackTaskList& m_tasks;
  CDreloLibrary* m_library;
  Callbacks m_callbacks;
  JobSignals m_signals;
  CTrackTask m_current;
  int m_currentIndex = 0;         // the current task's index in the list
  COutputClaims m_claims;         // every output name of the job, by the task that writes it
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
  bool m_keptExisting = false;          // the overwrite question kept the file that was there
  CJobTempDir m_tempDir;
  std::vector<std::string> m_cleanedFolders;  // output folders already swept of leftovers
  plym::Event m_finished{true, false};
  std::thread m_worker;

  mutable std::mutex m_displayLock;
  int m_step = kStepIdle;
  int m_displayTask = 0;  // the task of the step shown
  long m_nominalMs = 0;  // the current task's duration, for the estimator
  CTimeEstimator m_estimator;
  RipDisplay m_display;
  std::string m_info1, m_info2;
  // The whole job's progress: each task weighs its length (files weigh one track of the average);
  // the current task advances by its steps.
  std::string m_header, m_target;
  std::vector<double> m_taskWeights;
  double m_weightTotal = 0, m_weightDone = 0;
  int m_progressTask = -1;  // the task whose steps count, until it is finished
  int m_stepsExpected = 1, m_stepOrdinal = 0;
  double m_jobFraction = 0;  // never goes back
  bool m_stepNormalizes = false;
  CTimeEstimator::Clock::time_point m_jobStart{}, m_stepStart{};
  // Sets the step's header line (under the display lock).
  void SetHeader(int step);

  mutable std::mutex m_outcomeLock;
  std::vector<TrackOutcome> m_outcomes;
  std::atomic<int> m_outcomeCount{0};
  std::string m_accurateRipSummary, m_ctdbSummary, m_ripLogFile;
  std::vector<std::string> m_recordProblems;  // under m_outcomeLock

  // Encoding on workers. The reader (the job's worker) alone reads and finishes runs; the encode
  // workers only touch the run they took from the queue.
  int m_requestedWorkers = 0;
  int m_encodeWorkers = 1;
  bool m_readForWorkers = false;   // the current task is read for the workers
  std::unique_ptr<EncodeRun> m_run;  // the current task's run while it is read
  int m_stopAfter = -1;            // >= 0: a run failed so that no track after it may finish
  std::mutex m_runLock;
  std::condition_variable m_runChanged;
  std::deque<std::unique_ptr<EncodeRun>> m_runs;  // read, in list order, until finished
  int m_nextPublish = -1;  // >= 0 while tracks are read out of list order: the next one to finish
  struct WorkItem {
    EncodeRun* run;
    int item;  // < 0: the whole track; else an item of its split
  };
  std::deque<WorkItem> m_runQueue;  // waiting for an encode worker
  int m_busyWorkers = 0;            // encode workers on an item
  bool m_stopWorkers = false;
  std::atomic<int> m_encoding{0};  // runs queued or being encoded, for the display
  std::vector<std::thread> m_encodeThreads;

  // The current track's read, for its outcome (worker only).
  std::shared_ptr<CTrackLoudness> m_loudness;  // measured while it was read, whole
  bool m_loudnessTagged = false;               // its output carries the track's tags
  // The measured tracks with an output, for the album's values (worker only).
  struct AlbumTrack {
    size_t outcome = 0;
    std::shared_ptr<CTrackLoudness> loudness;
    double factor = 1.0;
    bool tagged = false;
  };
  std::vector<AlbumTrack> m_albumTracks;
  ReplayGainSettings m_replayGain;  // read when the job starts
  bool m_haveChecksums = false;
  TrackChecksumValues m_checksums;
  bool m_tested = false;
  uint32_t m_testCrc = 0;
};

// 20 log10(peak / 32766) dB (-96 for 0) and the percentage of full scale.
double PeakDecibels(int peak);
int PeakPercent(int peak);
// The local time as "%A, %B %d, %Y %H:%M:%S", and seconds as "%H:%M:%S".
std::string LocalTimeText();
std::string DurationText(long seconds);
