// Extraction: plain reads, or libcdio-paranoia with the mode the drive's settings ask for. The
// caller gets the bytes of sectors first..last shifted by the start and end offsets; parts of that
// range outside the disc read as silence.
#include <algorithm>
#include <cstring>

#include "DreloReadMethods.h"
#include "DreloState.h"

using namespace drelo;

namespace {

using Lock = std::lock_guard<std::mutex>;
constexpr int kSector = DR_SECTOR_BYTES;
constexpr int kMaxSectorsPerRead = 256;

// What paranoia reported while the current chunk was read (its callback has no context pointer).
struct ChunkEvents {
  bool skipped = false;
  bool readError = false;
};
ChunkEvents g_events;

void ParanoiaCallback(long, paranoia_cb_mode_t mode) {
  State& s = S();
  switch (mode) {
    case PARANOIA_CB_SKIP:
      g_events.skipped = true;
      break;
    case PARANOIA_CB_READERR:
      g_events.readError = true;
      break;
    case PARANOIA_CB_DRIFT:
    case PARANOIA_CB_FIXUP_EDGE:
    case PARANOIA_CB_FIXUP_ATOM:
    case PARANOIA_CB_FIXUP_DROPPED:
    case PARANOIA_CB_FIXUP_DUPED:
      // The gauge leans away from the centre while corrections happen and drifts back otherwise.
      s.jitterGauge = std::min(100, s.jitterGauge.load() + 5);
      break;
    default:
      break;
  }
}

int ParanoiaMode(const DR_DriveParams& p) {
  if (!p.bSecureReading) return PARANOIA_MODE_OVERLAP;
  switch (p.nSecureMode) {
    case 1: return PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP ^ PARANOIA_MODE_VERIFY;
    case 2: return PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP ^ PARANOIA_MODE_REPAIR;
    case 3: return PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP;
    default: return PARANOIA_MODE_OVERLAP;
  }
}

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Sequential sector stream of the extraction.
struct Stream {
  int64_t nextSector = 0;
  lsn_t leadOut = 0;
  std::vector<uint8_t> carry;  // read, not yet delivered
  size_t carryPos = 0;
};
Stream g_stream;

// Appends up to `wanted` sectors to the carry; false on a read error.
bool ReadMore(Extraction& r, int64_t wanted) {
  State& s = S();
  Stream& st = g_stream;
  if (st.nextSector < 0 || st.nextSector >= st.leadOut) {
    st.carry.insert(st.carry.end(), kSector, 0);
    ++st.nextSector;
    return true;
  }
  const int64_t n = std::max<int64_t>(1, std::min<int64_t>(wanted, st.leadOut - st.nextSector));
  const size_t at = st.carry.size();
  if (r.useParanoia) {
    st.carry.resize(at + kSector);
    int16_t* data = cdio_paranoia_read_limited(r.paranoia, ParanoiaCallback, std::max(1, r.retries));
    if (!data) return false;
    std::memcpy(st.carry.data() + at, data, kSector);
    ++st.nextSector;
    return true;
  }
  st.carry.resize(at + size_t(n) * kSector);
  for (int attempt = 0; attempt <= std::max(0, r.retries); ++attempt) {
    if (ReadAudioSectors(s.cdio, st.carry.data() + at, lsn_t(st.nextSector), uint32_t(n))) {
      st.nextSector += n;
      return true;
    }
  }
  st.carry.resize(at);
  return false;
}

}  // namespace

namespace drelo {

void StopExtraction() {
  EndReadMethod(S().cdio);
  Extraction& r = S().read;
  if (r.paranoia) cdio_paranoia_free(r.paranoia);
  if (r.cdda) cdio_cddap_close_no_free_cdio(r.cdda);
  r = Extraction{};
  g_stream = Stream{};
}

}  // namespace drelo

extern "C" {

int32_t DR_BeginRead(int32_t firstSector, int32_t lastSector, int32_t* bufferBytes) {
  Lock lock(S().mutex);
  State& s = S();
  StopExtraction();
  Drive* d = ActiveDrive();
  CdIo_t* cdio = OpenActive();
  if (!d || !cdio || firstSector < 0 || lastSector < firstSector) return DR_ERROR;
  const DR_DriveParams& p = d->params;
  Extraction& r = s.read;
  r.first = firstSector;
  r.last = lastSector;
  r.sectorsPerRead = std::clamp(p.nSectorsPerRead, 1, kMaxSectorsPerRead);
  r.byteBegin = int64_t(firstSector) * kSector + int64_t(p.nStartOffset) * 4;
  r.byteEnd = (int64_t(lastSector) + 1) * kSector + int64_t(p.nEndOffset) * 4;
  if (r.byteEnd <= r.byteBegin) return DR_ERROR;
  r.bytePos = r.byteBegin;
  r.swapChannels = p.bSwapChannels != 0;
  r.retries = std::clamp(p.nRetries, 0, 100);
  r.useParanoia = p.bSecureReading || p.bJitterCorrection;

  if (!d->image && p.nSpeed > 0) cdio_set_speed(cdio, p.nSpeed);  // a refusal is not an error
  if (!BeginReadMethod(*d, cdio)) return DR_ERROR;

  g_stream = Stream{};
  g_stream.leadOut = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  g_stream.nextSector = FloorDiv(r.byteBegin, kSector);
  const size_t skip = size_t(r.byteBegin - g_stream.nextSector * kSector);

  if (r.useParanoia) {
    r.cdda = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    if (!r.cdda || cdio_cddap_open(r.cdda) != 0) {
      Log("paranoia cannot open the drive");
      StopExtraction();
      return DR_ERROR;
    }
    InstallReadMethod(r.cdda);
    r.paranoia = cdio_paranoia_init(r.cdda);
    cdio_paranoia_modeset(r.paranoia, ParanoiaMode(p));
    if (g_stream.nextSector >= 0) cdio_paranoia_seek(r.paranoia, int32_t(g_stream.nextSector), SEEK_SET);
  }
  // Bytes before the start offset are read and dropped.
  if (skip > 0) {
    if (!ReadMore(r, 1)) {
      StopExtraction();
      return DR_ERROR;
    }
    g_stream.carryPos = skip;
  }
  // Paranoia only reads forward from its seek point; positions before sector 0 are silence.
  if (r.useParanoia && g_stream.nextSector < 0) cdio_paranoia_seek(r.paranoia, 0, SEEK_SET);

  s.progress = 0;
  s.peak = 0;
  s.jitterErrors = 0;
  s.jitterGauge = 50;
  s.jitterFirst = -1;
  s.jitterLast = -1;
  r.active = true;
  if (bufferBytes) *bufferBytes = r.sectorsPerRead * kSector;
  Log("read %d..%d, %s", firstSector, lastSector, r.useParanoia ? "paranoia" : "plain");
  return DR_OK;
}

int32_t DR_ReadChunk(uint8_t* buffer, int32_t* bytes, volatile int32_t* abortFlag) {
  Lock lock(S().mutex);
  State& s = S();
  Extraction& r = s.read;
  if (bytes) *bytes = 0;
  if (!r.active || !buffer) return DR_READ_ERROR;
  if ((abortFlag && *abortFlag) || r.bytePos >= r.byteEnd) return DR_READ_DONE;

  const int64_t want = std::min<int64_t>(int64_t(r.sectorsPerRead) * kSector, r.byteEnd - r.bytePos);
  Stream& st = g_stream;
  g_events = ChunkEvents{};
  const int64_t chunkFirstSector = st.nextSector - int64_t((st.carry.size() - st.carryPos) / kSector);
  while (int64_t(st.carry.size() - st.carryPos) < want) {
    if (abortFlag && *abortFlag) return DR_READ_DONE;
    const int64_t missing = want - int64_t(st.carry.size() - st.carryPos);
    if (!ReadMore(r, (missing + kSector - 1) / kSector) || g_events.readError) {
      Log("read error at sector %lld", static_cast<long long>(st.nextSector));
      return DR_READ_ERROR;
    }
  }
  std::memcpy(buffer, st.carry.data() + st.carryPos, size_t(want));
  ToNativeByteOrder(buffer, size_t(want));
  st.carryPos += size_t(want);
  if (st.carryPos >= st.carry.size() || st.carryPos > (1u << 20)) {
    st.carry.erase(st.carry.begin(), st.carry.begin() + long(st.carryPos));
    st.carryPos = 0;
  }
  r.bytePos += want;

  int32_t peak = s.peak;
  for (int64_t i = 0; i + 1 < want; i += 2) {
    const int16_t v = int16_t(buffer[i] | (buffer[i + 1] << 8));
    peak = std::max(peak, v < 0 ? -int32_t(v) : int32_t(v));
  }
  s.peak = peak;
  if (r.swapChannels)
    for (int64_t i = 0; i + 3 < want; i += 4) {
      std::swap(buffer[i], buffer[i + 2]);
      std::swap(buffer[i + 1], buffer[i + 3]);
    }
  s.progress = int32_t((r.bytePos - r.byteBegin) * 100 / (r.byteEnd - r.byteBegin));
  s.jitterGauge = 50 + (s.jitterGauge - 50) / 2;
  if (bytes) *bytes = int32_t(want);

  if (g_events.skipped) {
    ++s.jitterErrors;
    s.jitterFirst = int32_t(std::max<int64_t>(0, chunkFirstSector));
    s.jitterLast = int32_t(std::max<int64_t>(0, st.nextSector - 1));
    return DR_READ_JITTER;
  }
  return DR_READ_DATA;
}

int32_t DR_EndRead(void) {
  Lock lock(S().mutex);
  StopExtraction();
  return DR_OK;
}

int32_t DR_ReadProgress(void) { return S().progress; }
int32_t DR_PeakLevel(void) { return S().peak; }
int32_t DR_JitterErrorCount(void) { return S().jitterErrors; }
int32_t DR_JitterGauge(void) { return S().jitterGauge; }

int32_t DR_LastJitterRange(int32_t* firstSector, int32_t* lastSector) {
  if (S().jitterFirst < 0) return DR_ERROR;
  if (firstSector) *firstSector = S().jitterFirst;
  if (lastSector) *lastSector = S().jitterLast;
  return DR_OK;
}

}  // extern "C"
