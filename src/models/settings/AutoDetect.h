// Drive auto-detection: tries every combination of ATAPI flag, read method, enable mode and density
// code on a few sectors in the middle of the loaded disc's first track, lists each with "Pass" or
// "Fail" and the byte order it measured, and on OK writes the chosen drive table into the active
// drive's parameter record. Every try is logged to "zeltaAutoDetect.txt" in the log folder (core/Paths.h).
//
// The probe runs on its own thread; while it runs nothing else may use the CD reading library
// (DriveProbeRunning() tells the drive poll to wait).
#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Drelo.h"
#include "core/Sync.h"

class CDreloLibrary;

namespace plym::settings {

// Drive-table fields (32-bit words of the record from offset 292).
enum DriveTableField { kTableType = 0, kTableMethod, kTableVariant, kTableByteOrder, kTableEnable, kTableDensity,
                       kTableAtapi };
inline constexpr int kReadMethodCount = 10;
inline constexpr std::array<int, 3> kDensityCodes = {0, 4, 130};
inline constexpr int kAutoDetectRows = 2 * kReadMethodCount * 2 * int(kDensityCodes.size());

// The read-method names of the list, eight characters each.
const char* ReadMethodName(int method);

// Byte order of delivered audio: 1 little-endian (as the samples are meant), 0 big-endian.
int MeasureByteOrder(const uint8_t* bytes, size_t count);

// True while a probe uses the CD reading library.
bool DriveProbeRunning();
// Marks a probe of the drive (the auto-detection, the read-offset detection) while it lives.
class DriveProbeScope {
 public:
  DriveProbeScope();
  ~DriveProbeScope();
  DriveProbeScope(const DriveProbeScope&) = delete;
  DriveProbeScope& operator=(const DriveProbeScope&) = delete;
};

class CAutoDetectModel {
 public:
  struct Row {
    std::array<std::string, 6> cells;  // read, ATAPI, enable, density, endian, result
    std::array<int32_t, 7> table{};    // the drive table tried
    bool pass = false;
  };

  // `logPath` empty: "zeltaAutoDetect.txt" in the log folder. Deletes the old log.
  explicit CAutoDetectModel(CDreloLibrary& library, std::string logPath = {});
  ~CAutoDetectModel();
  CAutoDetectModel(const CAutoDetectModel&) = delete;
  CAutoDetectModel& operator=(const CAutoDetectModel&) = delete;

  static std::array<std::string, 6> Headers();
  // Column widths for a list of the given client width: four of w, two of 3w/4, w = width / 6.
  static std::array<int, 6> ColumnWidths(int clientWidth);

  // Called on the worker thread after each row and when the probe ends.
  void SetListener(std::function<void()> listener) { m_listener = std::move(listener); }

  // Reads the active drive's record (kept for Close), logs the start and begins probing.
  void Start();
  // Stops after the current try; waits up to two seconds. True when the worker has ended.
  bool Abort();
  // The same without waiting (from the listener, say).
  void RequestAbort() { m_abort = true; }
  bool Finished() const { return m_finished.IsSet(); }
  bool WaitFinished(std::chrono::milliseconds timeout) { return m_finished.WaitFor(timeout); }

  std::vector<Row> Rows() const;

  // OK with the chosen row: its drive table goes into the active drive's record. The text of
  // string 3176 when no row is chosen (the dialog stays open); nothing while the probe runs.
  std::optional<std::string> Ok(int row);
  // Close: waits for the worker, then puts the record back as it was before probing.
  void Close();

  const std::string& LogPath() const { return m_logPath; }

 private:
  void Run();
  int Probe(DR_DriveParams& params);
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Join();

  CDreloLibrary& m_lib;
  std::string m_logPath;
  DR_DriveParams m_saved{};
  bool m_haveSaved = false;
  std::atomic<bool> m_abort{false};
  plym::Event m_finished{true};
  std::thread m_worker;
  mutable std::mutex m_mutex;
  std::vector<Row> m_rows;
  std::function<void()> m_listener;
  bool m_logFailed = false;
};

}  // namespace plym::settings
