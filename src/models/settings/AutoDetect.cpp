/*
 * Tries drive-table settings on the CD reading library from a worker thread and records which ones
 * read real audio. Start saves the active drive's record, raises the shared probe counter and
 * starts Run. Run walks 2 ATAPI × 10 methods × 2 enable × 3 densities = 120 tries and writes each
 * into a working record. Probe applies the record, reads sectors between the first two TOC entries
 * and measures byte order. Rows are appended under the mutex and the listener is told. Ok copies a
 * chosen row's table into the drive. Close waits for the worker and puts the saved record back.
 */
#include "models/settings/AutoDetect.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/AtomicFile.h"
#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "core/UserInterface.h"
#include "disc/DreloLibrary.h"

namespace plym::settings {

namespace {

// Count of live probes, read by DriveProbeRunning. It is atomic because the worker thread lowers
// it while other threads read it.
std::atomic<int> g_probes{0};

// Padded to eight characters so the tab-separated log columns line up. The index is the read
// method number.
constexpr const char* kMethodNames[kReadMethodCount] = {"MMC     ", "Standard", "Nec     ", "Sony    ", "MMC1    ",
                                                        "MMC2    ", "MMC3    ", "Read C1 ", "Read C2 ", "Read C3 "};
// vsnprintf cuts each log message to this many characters.
constexpr size_t kLogLimit = 1000;
constexpr int kSavedRecordOffset = 332;  // the library's own field the probe sets to 3000

// Gives the record's drive-table words, indexed by DriveTableField.
int32_t* Table(DR_DriveParams& p) { return p.DriveTable; }

std::string AtapiText(bool on) {
  // Texts 6 and 7 come from the language file; the built-in table has none.
  std::string text = GetString(on ? 6 : 7);
  return text.empty() ? (on ? "Yes" : "No") : text;
}

// "%2x" right-aligns the hex in two places: 4 becomes " 4" and 130 becomes "82".
std::string DensityText(int code) {
  char text[16];
  std::snprintf(text, sizeof text, "%2x", unsigned(code));
  return text;
}

}  // namespace

const char* ReadMethodName(int method) {
  // Out-of-range methods get an empty name instead of reading past the table.
  return method >= 0 && method < kReadMethodCount ? kMethodNames[method] : "";
}

// Reads each byte pair both as a little-endian sample and swapped, and counts which reading steps
// less from its previous sample; smooth audio favours the right order. For bytes 10 00 12 00: the
// native samples are 16 and 18, the swapped ones 4096 and 4608. The steps are 0 against 0 (a tie
// goes to native), then 2 against 512. Native wins 2–0, giving 1. Fewer than two bytes gives 1.
int MeasureByteOrder(const uint8_t* bytes, size_t count) {
  if (count < 2) return 1;
  int prevNative = bytes[0], prevSwapped = bytes[0] << 8;
  long native = 0, swapped = 0;
  for (size_t i = 0; i + 1 < count; i += 2) {
    const int s = int16_t(uint16_t(bytes[i] | bytes[i + 1] << 8));
    const int t = int16_t(uint16_t(bytes[i + 1] | bytes[i] << 8));
    if (std::abs(s - prevNative) > std::abs(t - prevSwapped)) ++swapped;
    else ++native;
    prevNative = s;
    prevSwapped = t;
  }
  return swapped > native ? 0 : 1;
}

bool DriveProbeRunning() { return g_probes.load() > 0; }
// The counter rises and falls with each scope, so DriveProbeRunning stays true while any scope
// lives.
DriveProbeScope::DriveProbeScope() { ++g_probes; }
DriveProbeScope::~DriveProbeScope() { --g_probes; }

CAutoDetectModel::CAutoDetectModel(CDreloLibrary& library, std::string logPath)
    : m_lib(library), m_logPath(logPath.empty() ? plym::GetStateDir() + "/zeltaAutoDetect.txt" : std::move(logPath)) {
  // Each run starts a fresh log. The folder is created because Log opens the file for appending.
  unlink(m_logPath.c_str());
  plym::CreateDirectories(plym::SplitPath(m_logPath).dir);
}

CAutoDetectModel::~CAutoDetectModel() {
  // Stops the worker after its current try and joins it before the members it uses are destroyed.
  m_abort = true;
  Join();
}

std::array<std::string, 6> CAutoDetectModel::Headers() {
  return {GetString(3223), GetString(3224), GetString(3225), GetString(3226), GetString(3227), GetString(3228)};
}

std::array<int, 6> CAutoDetectModel::ColumnWidths(int clientWidth) {
  // For width 600, w = 100 and the widths are 100, 100, 100, 75, 75, 100.
  const int w = clientWidth / 6;
  return {w, w, w, 3 * w / 4, 3 * w / 4, w};
}

void CAutoDetectModel::Log(const char* format, ...) {
  char text[kLogLimit + 1];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(text, sizeof text, format, ap);
  va_end(ap);
  // Opened and closed on each call, so every try is on disk even if the program stops mid-probe.
  FILE* f = plym::OpenStreamForAppending(m_logPath, 0644);
  if (!f) {
    // Once per run: the probe goes on, and a message per try would bury the results.
    if (!m_logFailed) UI().ShowMessage("Can't open output file", MessageKind::Warning);
    m_logFailed = true;
    return;
  }
  std::fputs(text, f);
  std::fclose(f);
}

void CAutoDetectModel::Start() {
  // A worker thread that exists and was not joined, running or ended, makes Start return at once.
  if (m_worker.joinable()) return;
  DR_DriveParams p{};
  m_lib.GetDriveParams(p);
  Log("Start Auto probing info for drive %s \n\n", std::string(p.DriveName, strnlen(p.DriveName, sizeof p.DriveName)).c_str());
  // When the record cannot be read, m_haveSaved stays false and Close restores nothing.
  m_haveSaved = m_lib.GetDriveParams(m_saved) == DR_OK;
  // Reset before the thread starts, so Finished and Abort see the new run as unfinished until Run
  // sets the event.
  m_finished.Reset();
  m_abort = false;
  // Raised on the caller's thread, so DriveProbeRunning is already true when Start returns. Run
  // lowers it at the end.
  ++g_probes;
  m_worker = std::thread([this] { Run(); });
}

void CAutoDetectModel::Run() {
  // The working record starts as the drive's own, so fields the loop never sets keep the drive's
  // values.
  DR_DriveParams work{};
  m_lib.GetDriveParams(work);
  Log("%s", "ATAPI\tREAD\t\tENABLE\t\t%DENS\tENDIAN\tRESULT\n");
  bool stop = false;
  // stop ends the outer three loops. The break inside ends the density loop.
  for (int atapi = 0; atapi <= 1 && !stop; ++atapi) {
    Table(work)[kTableAtapi] = atapi;
    for (int method = 0; method < kReadMethodCount && !stop; ++method) {
      for (int enable = 0; enable <= 1 && !stop; ++enable) {
        for (int density : kDensityCodes) {
          Row row;
          Table(work)[kTableDensity] = density;
          row.cells[0] = ReadMethodName(method);
          row.cells[1] = AtapiText(atapi);
          row.cells[2] = GetString(enable ? 3222 : 3221);
          row.cells[3] = DensityText(density);
          Log("%s\t%s\t%s\t%s\t", row.cells[1].c_str(), row.cells[0].c_str(), row.cells[2].c_str(),
              row.cells[3].c_str());
          Table(work)[kTableMethod] = method;
          Table(work)[kTableVariant] = method == 0 || method == 4 || method == 5 || method == 9 ? 1
                                       : method == 3                                           ? 2
                                                                                               : 0;
          Table(work)[kTableEnable] = enable;
          // Reset to 1 before each try so the last try's measured order does not carry into this
          // row.
          Table(work)[kTableByteOrder] = 1;
          row.pass = Probe(work) == 0;
          row.cells[4] = row.pass ? GetString(Table(work)[kTableByteOrder] ? 3220 : 3219) : "-";
          row.cells[5] = GetString(row.pass ? 3229 : 3230);
          // The row keeps the seven table words as they were after Probe, including the measured
          // byte order.
          std::memcpy(row.table.data(), Table(work), sizeof row.table);
          Log("%s\t%s\n", row.cells[4].c_str(), row.cells[5].c_str());
          {
            // Rows() copies m_rows from other threads, so appends take the same lock.
            std::lock_guard lock(m_mutex);
            m_rows.push_back(row);
          }
          // The listener runs on the worker thread with the lock released.
          if (m_listener) m_listener();
          std::this_thread::yield();
          // Abort is only checked after a whole try, so a running Probe always completes first.
          if (m_abort) {
            stop = true;
            break;
          }
        }
      }
    }
  }
  // The counter drops and the event is set before the last listener call, so the listener sees
  // Finished() true.
  --g_probes;
  m_finished.Set();
  if (m_listener) m_listener();
}

int CAutoDetectModel::Probe(DR_DriveParams& p) {
  // Every try uses the same fixed read settings: 10 sectors per read, overlap 1 and no retries.
  // The type word is 19, the same number as kCustomDriveType.
  p.nSectorsPerRead = 10;
  p.nReadOverlap = 1;
  Table(p)[kTableType] = 19;
  Table(p)[kTableVariant] = 0;
  p.nRetries = 0;
  const int32_t limit = 3000;
  std::memcpy(reinterpret_cast<uint8_t*>(&p) + kSavedRecordOffset, &limit, sizeof limit);
  m_lib.SetDriveParams(p);

  DR_TocEntryData first{}, second{};
  // Needs a TOC with at least two entries. Any failure here counts as Fail (1).
  if (m_lib.LoadToc() != DR_OK || m_lib.TocEntry(0, first) != DR_OK || m_lib.TocEntry(1, second) != DR_OK) return 1;
  // Midpoint of the first two entries' start sectors, summed in 64 bits. Starts 0 and 20000 give
  // sector 10000, and 10000 to 10004 are read.
  const int32_t start = int32_t((uint64_t(first.dwStartSector) + second.dwStartSector) / 2);
  int32_t bufferBytes = 0;
  // BeginRead reports the buffer size it needs. Zero or less counts as a failed try.
  if (m_lib.BeginRead(start, start + 4, bufferBytes) != DR_OK || bufferBytes <= 0) return 1;
  std::vector<uint8_t> buffer(static_cast<size_t>(bufferBytes));
  int32_t bytes = 0;
  const int32_t status = m_lib.ReadChunk(buffer.data(), bytes, nullptr);
  // Keeps the reported count within 0 and the buffer size before the buffer is scanned.
  bytes = std::clamp(bytes, 0, bufferBytes);
  const bool silent = std::all_of(buffer.begin(), buffer.begin() + bytes, [](uint8_t b) { return b == 0; });
  // A read error, no bytes, or all-zero bytes fail the try, since silence shows no byte order.
  // EndRead follows on every path after a successful BeginRead.
  if (status == DR_READ_ERROR || bytes == 0 || silent) {
    m_lib.EndRead();
    return 1;
  }
  Table(p)[kTableByteOrder] = MeasureByteOrder(buffer.data(), size_t(bytes));
  m_lib.EndRead();
  return 0;
}

bool CAutoDetectModel::Abort() {
  m_abort = true;
  // False when the worker has not finished within two seconds. The thread is not joined here.
  return m_finished.WaitFor(std::chrono::milliseconds(2000));
}

void CAutoDetectModel::Join() {
  if (m_worker.joinable()) m_worker.join();
}

std::vector<CAutoDetectModel::Row> CAutoDetectModel::Rows() const {
  std::lock_guard lock(m_mutex);
  return m_rows;
}

std::optional<std::string> CAutoDetectModel::Ok(int row) {
  // Until the worker has finished, an empty string comes back instead of nullopt, and nothing is
  // written.
  if (!Finished()) return std::string();
  Join();
  std::vector<Row> rows = Rows();
  if (row < 0 || row >= int(rows.size())) return GetString(3176);
  DR_DriveParams p{};
  m_lib.GetDriveParams(p);
  // Only the drive table comes from the row. The rest of the record is the drive's current one.
  std::memcpy(p.DriveTable, rows[size_t(row)].table.data(), sizeof p.DriveTable);
  m_lib.SetDriveParams(p);
  return std::nullopt;
}

void CAutoDetectModel::Close() {
  m_abort = true;
  Join();
  // Puts back the record read by Start, and only if that read succeeded.
  if (m_haveSaved) m_lib.SetDriveParams(m_saved);
}

}  // namespace plym::settings
