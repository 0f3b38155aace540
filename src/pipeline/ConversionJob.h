// A file-conversion job: encodes files into another format (WAV to compressed, re-encoding,
// dropped files), or decodes them into WAV files, on N workers at once.
//
// Whatever the number of workers, the job behaves as if it worked one file at a time in list
// order: overwrite questions and messages come in list order and one at a time, outputs are put
// in place (and sources deleted, playlists extended, outcomes reported) in list order, and a
// failure that stops the job stops it where the one-at-a-time job would have stopped: files
// before it finish, files after it leave nothing behind and count as not started.
//
// Front ends call Start, then Tick every 800 ms and read Display(); Close ends the job
// (cancelling it when it still runs).
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/Sync.h"
#include "pipeline/Loudness.h"
#include "pipeline/OwnedFiles.h"
#include "pipeline/TimeEstimator.h"
#include "pipeline/TrackTask.h"

class CEncodeSession;

// The reason of a file skipped because its output was there and was not to be replaced.
inline constexpr const char kKeptExistingReason[] = "exists; not overwritten";

// How one file ended.
struct ConversionOutcome {
  int taskIndex = 0;
  std::string source;
  std::string file;   // the output (when one was written)
  int result = 0;     // 0 done, 2 skipped or not readable (the job goes on), other values stopped the job
  std::string error;  // why it failed or was skipped
  bool KeptExisting() const { return result == 2 && error == kKeptExistingReason; }
  LoudnessTags loudness;  // the ReplayGain written into the output
};

// What a progress view shows.
struct ConversionDisplay {
  struct File {
    int taskIndex = 0;
    std::string name;  // file name of the source
    int percent = 0;
  };
  std::string caption;  // "File Conversion"
  std::string info1;    // "Converting file to target format  (file n/N)", or the count of files in flight
  std::string info2;    // "To file: ..." of the first file in flight
  std::string info3;    // times
  int percent = 0;      // of the whole job
  int filesDone = 0;
  int filesTotal = 0;
  // The plain view: "File 2 of 5 — converting; 1 more converting", and the whole job's line
  // ("1 of 5 files done — 0:12 elapsed, about 0:40 left").
  std::string header;
  std::string target;  // "To file: NAME" whole (a window cuts it to fit)
  std::string jobLine;
  std::vector<File> inFlight;
};

class CConversionJob {
 public:
  enum class Mode {
    Encode,       // each task's flags say: normalize, encode with its encoder, delete the source, RIFF-WAV
    DecodeToWav,  // compressed files to WAV files in each task's output folder
  };

  struct Callbacks {
    // After each file, in list order, on a worker thread.
    std::function<void(const ConversionOutcome&)> fileFinished;
    std::function<void(bool completed)> jobClosed;
  };

  // Clears the task list: a new job starts empty.
  explicit CConversionJob(Mode mode = Mode::Encode, CTrackTaskList& tasks = TrackTaskList());
  ~CConversionJob();
  CConversionJob(const CConversionJob&) = delete;
  CConversionJob& operator=(const CConversionJob&) = delete;

  // The number of files converted at once; 0 (the default) takes the "ConvertJobs" setting, whose
  // 0 means one per processor core.
  void SetWorkers(int workers) { m_requestedWorkers = workers; }
  int Workers() const { return m_workers; }
  void SetCallbacks(Callbacks callbacks) { m_callbacks = std::move(callbacks); }

  void Start();
  bool WaitForFinished(std::chrono::milliseconds timeout);
  // Ends the job (cancelling a running one and waiting for it). True when it completed.
  bool Close();
  void RequestCancel();

  void Tick();
  ConversionDisplay Display() const;
  std::vector<ConversionOutcome> Outcomes() const;
  int TaskCount() const { return m_taskCount; }

 private:
  struct Run;

  void Worker();
  void RunTask(Run& run);
  int EncodeTask(Run& run);
  int DecodeTask(Run& run);
  // Gives the task's file as a WAV file, decoded into the job's folder when it is not one.
  int PrepareWav(Run& run, const std::string& source, double factor, std::string& wav);
  // Opens the reader of `source` and encodes it through the opened session; -1 when the file
  // cannot be read, else an encoder status.
  int EncodeStream(Run& run, const std::string& source, CEncodeSession& session);
  // The file's turn for its overwrite question (and the messages before it), in list order.
  void WaitForTurn(int index);
  void PassTurn(Run& run);
  // Finishes the files that are done, in list order (on whichever worker completes the next one).
  void Publish(Run& run);
  void FinishInOrder(Run& run);
  void StopAfter(int index);
  bool Stopped(int index) const;
  void Message(Run& run, const std::string& text);
  // Takes the output name for the file, in its turn. A name an earlier file of the job writes waits
  // for that file: once it is written, this file is refused (with the message, false); when it
  // wrote nothing, the name is this file's.
  bool ClaimOutput(Run& run, const std::string& output);
  // Removes the temporary outputs killed jobs left in an output folder, once per folder.
  void SweepOutputFolder(const std::string& folder);

  Mode m_mode;
  CTrackTaskList& m_tasks;
  int m_taskCount = 0;
  int m_requestedWorkers = 0;
  int m_workers = 1;
  Callbacks m_callbacks;
  std::vector<std::unique_ptr<Run>> m_runs;
  std::vector<std::thread> m_threads;
  std::unique_ptr<CJobTempDir> m_tempDir;
  std::atomic<int> m_next{0};
  std::atomic<int> m_running{0};
  std::atomic<bool> m_cancelled{false};
  std::atomic<int> m_stopAfter{INT32_MAX};  // no file after this one starts or is kept
  plym::Event m_finished{true, false};
  bool m_started = false;
  bool m_closed = false;

  // Overwrite answers, shared by every file as in a one-at-a-time job.
  bool m_overwriteAll = false;
  ReplayGainSettings m_replayGain;  // read when the job starts
  bool m_skipAll = false;

  mutable std::mutex m_lock;  // turn, publishing, outcomes, display
  std::mutex m_publishLock;
  std::condition_variable m_turnChanged;
  int m_turn = 0;
  int m_published = 0;
  std::vector<ConversionOutcome> m_outcomes;
  COutputClaims m_claims;
  std::set<std::string> m_sweptFolders;
  CTimeEstimator m_estimator;
  ConversionDisplay m_display;
  std::chrono::steady_clock::time_point m_startTime;
};

// The factor the compressed-to-WAV conversion applies: x = (peak - 1) * 100 / 32768 percent of
// full scale; below `low` or above `high` the factor brings it to lowFactor or highFactor (x
// 0.9999); 1.0 otherwise and for silence.
double DecodeNormalizationFactor(int peak, int low, int high, int lowFactor, int highFactor);
