// Extraction. The caller gets the bytes of sectors first..last shifted by the drive's start and end
// offsets; the parts of that shifted range before the disc's start or past its lead-out are silence.
//
// Image drives are read exactly from their layout in every reading mode: an image has no jitter.
// System drives are read plainly or through libcdio-paranoia in the mode the drive's settings ask
// for, in the byte order the drive record gives, at most kMaxSectorsPerRequest sectors a request.
#include <algorithm>
#include <cstring>

#include "DreloReadMethods.h"
#include "DreloState.h"
#include "SampleScan.h"

using namespace drelo;

namespace {

// The caller's abort word: another thread of the caller sets it while a read runs, atomically.
bool AbortRequested(volatile int32_t* flag) {
  return flag && __atomic_load_n(const_cast<int32_t*>(flag), __ATOMIC_RELAXED) != 0;
}

using Lock = std::lock_guard<std::mutex>;
constexpr int kSector = DR_SECTOR_BYTES;
constexpr int kMaxSectorsPerChunk = 256;
// Audio reads of more sectors than this fail on many drives and kernels.
constexpr int kMaxSectorsPerRequest = 25;

// What paranoia reported while the current chunk was read (its callback has no context pointer).
struct ChunkEvents {
  bool skipped = false;   // a stretch paranoia could not verify and gave up on
  int readErrors = 0;     // reads it retried
};
ChunkEvents g_events;

void ParanoiaCallback(long, paranoia_cb_mode_t mode) {
  State& s = S();
  switch (mode) {
    case PARANOIA_CB_SKIP:
      g_events.skipped = true;
      break;
    case PARANOIA_CB_READERR:
      // A failed or short read: paranoia pads and reads the stretch again; only a skip is a loss.
      ++g_events.readErrors;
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

void SwapBytePairs(uint8_t* p, size_t bytes) {
  for (size_t i = 0; i + 1 < bytes; i += 2) std::swap(p[i], p[i + 1]);
}

// Sequential sector stream of a system drive's extraction.
struct Stream {
  int64_t nextSector = 0;
  lsn_t leadOut = 0;
  std::vector<std::pair<lsn_t, lsn_t>> dataTracks;  // sectors a drive cannot read as audio
  std::vector<uint8_t> carry;  // read, not yet delivered
  size_t carryPos = 0;
  bool bigEndian = false;      // the drive delivers samples most significant byte first
};
Stream g_stream;

bool Unreadable(const Stream& st, int64_t sector) {
  if (sector < 0 || sector >= st.leadOut) return true;
  for (const auto& [first, last] : st.dataTracks)
    if (sector >= first && sector <= last) return true;
  return false;
}

// Appends up to `wanted` sectors to the carry; false on a read error the retries did not cure.
bool ReadMore(Extraction& r, int64_t wanted) {
  State& s = S();
  Stream& st = g_stream;
  const size_t at = st.carry.size();
  if (Unreadable(st, st.nextSector)) {
    st.carry.resize(at + kSector);  // silence outside the disc's audio
    ++st.nextSector;
    if (r.useParanoia && !Unreadable(st, st.nextSector)) cdio_paranoia_seek(r.paranoia, int32_t(st.nextSector), SEEK_SET);
    return true;
  }
  if (r.useParanoia) {
    int16_t* data = cdio_paranoia_read_limited(r.paranoia, ParanoiaCallback, std::max(1, r.retries));
    if (!data) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    st.carry.insert(st.carry.end(), bytes, bytes + kSector);
    ++st.nextSector;
    return true;
  }
  int64_t n = std::clamp<int64_t>(wanted, 1, kMaxSectorsPerRequest);
  while (n > 1 && Unreadable(st, st.nextSector + n - 1)) --n;
  st.carry.resize(at + size_t(n) * kSector);
  for (int attempt = 0; attempt <= std::max(0, r.retries); ++attempt) {
    if (ReadAudioSectors(s.cdio, st.carry.data() + at, lsn_t(st.nextSector), uint32_t(n))) {
      if (st.bigEndian) SwapBytePairs(st.carry.data() + at, size_t(n) * kSector);
      st.nextSector += n;
      return true;
    }
  }
  st.carry.resize(at);
  return false;
}

bool BeginDeviceRead(Extraction& r, const DR_DriveParams& p) {
  State& s = S();
  CdIo_t* cdio = s.cdio;
  if (p.nSpeed > 0) cdio_set_speed(cdio, p.nSpeed);  // a refusal is not an error
  if (!BeginReadMethod(p, cdio)) return false;
  g_stream = Stream{};
  g_stream.leadOut = cdio_get_track_lsn(cdio, CDIO_CDROM_LEADOUT_TRACK);
  g_stream.bigEndian = p.DriveTable[3] == 0;
  const track_t first = cdio_get_first_track_num(cdio), count = cdio_get_num_tracks(cdio);
  if (first != CDIO_INVALID_TRACK && count != CDIO_INVALID_TRACK)
    for (track_t t = first; t < first + count; ++t)
      if (cdio_get_track_format(cdio, t) != TRACK_FORMAT_AUDIO)
        g_stream.dataTracks.push_back({cdio_get_track_lsn(cdio, t), cdio_get_track_last_lsn(cdio, t)});
  g_stream.nextSector = FloorDiv(r.byteBegin, kSector);
  const size_t skip = size_t(r.byteBegin - g_stream.nextSector * kSector);

  if (r.useParanoia) {
    r.cdda = cdio_cddap_identify_cdio(cdio, CDDA_MESSAGE_FORGETIT, nullptr);
    if (!r.cdda) {
      SetError("paranoia cannot use the drive " + ActiveDrive()->Name());
      return false;
    }
    // The drive record says how the drive orders its bytes; paranoia must not guess from the audio.
    r.cdda->bigendianp = g_stream.bigEndian ? 1 : 0;
    if (cdio_cddap_open(r.cdda) != 0) {
      SetError("paranoia cannot open the drive " + ActiveDrive()->Name());
      return false;
    }
    r.cdda->bigendianp = g_stream.bigEndian ? 1 : 0;
    InstallReadMethod(r.cdda);
    r.cdda->nsectors = std::clamp(r.cdda->nsectors, 1, kMaxSectorsPerRequest);
    r.paranoia = cdio_paranoia_init(r.cdda);
    cdio_paranoia_modeset(r.paranoia, ParanoiaMode(p));
    if (!Unreadable(g_stream, g_stream.nextSector))
      cdio_paranoia_seek(r.paranoia, int32_t(g_stream.nextSector), SEEK_SET);
  }
  // Bytes before the start offset are read and dropped.
  if (skip > 0) {
    if (!ReadMore(r, 1)) {
      SetError("read error at sector " + std::to_string(g_stream.nextSector));
      return false;
    }
    g_stream.carryPos = skip;
  }
  return true;
}

// Fills `buffer` with the next `want` bytes of a system drive's extraction.
int32_t ReadDeviceChunk(Extraction& r, uint8_t* buffer, int64_t want, volatile int32_t* abortFlag) {
  State& s = S();
  Stream& st = g_stream;
  const int64_t chunkFirstSector = st.nextSector - int64_t((st.carry.size() - st.carryPos) / kSector);
  while (int64_t(st.carry.size() - st.carryPos) < want) {
    if (AbortRequested(abortFlag)) return DR_READ_DONE;
    const int64_t missing = want - int64_t(st.carry.size() - st.carryPos);
    if (!ReadMore(r, (missing + kSector - 1) / kSector)) {
      SetError("unrecoverable read error at sector " + std::to_string(st.nextSector));
      return DR_READ_ERROR;
    }
  }
  std::memcpy(buffer, st.carry.data() + st.carryPos, size_t(want));
  st.carryPos += size_t(want);
  if (st.carryPos >= st.carry.size() || st.carryPos > (1u << 20)) {
    st.carry.erase(st.carry.begin(), st.carry.begin() + long(st.carryPos));
    st.carryPos = 0;
  }
  if (g_events.skipped) {
    ++s.jitterErrors;
    s.jitterFirst = int32_t(std::max<int64_t>(0, chunkFirstSector));
    s.jitterLast = int32_t(std::max<int64_t>(0, st.nextSector - 1));
    return DR_READ_JITTER;
  }
  return DR_READ_DATA;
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
  if (!d || !OpenActive()) return DR_ERROR;
  const int64_t leadOut = s.image ? s.image->leadOut : cdio_get_track_lsn(s.cdio, CDIO_CDROM_LEADOUT_TRACK);
  if (firstSector < 0 || lastSector < firstSector || lastSector >= leadOut) {
    SetError("sectors " + std::to_string(firstSector) + " to " + std::to_string(lastSector) +
             " are not on the disc (its lead-out is at " + std::to_string(leadOut) + ")");
    return DR_ERROR;
  }
  const DR_DriveParams& p = d->params;
  Extraction& r = s.read;
  r.first = firstSector;
  r.last = lastSector;
  r.sectorsPerRead = std::clamp(p.nSectorsPerRead, 1, kMaxSectorsPerChunk);
  r.byteBegin = int64_t(firstSector) * kSector + int64_t(p.nStartOffset) * 4;
  r.byteEnd = (int64_t(lastSector) + 1) * kSector + int64_t(p.nEndOffset) * 4;
  if (r.byteEnd <= r.byteBegin) {
    SetError("the read offsets leave nothing to read");
    return DR_ERROR;
  }
  r.bytePos = r.byteBegin;
  r.swapChannels = p.bSwapChannels != 0;
  r.retries = std::clamp(p.nRetries, 0, 100);
  r.image = s.image != nullptr;
  r.useParanoia = !r.image && (p.bSecureReading || p.bJitterCorrection);
  if (!r.image && !BeginDeviceRead(r, p)) {
    StopExtraction();
    return DR_ERROR;
  }
  s.progress = 0;
  s.peak = 0;
  s.jitterErrors = 0;
  s.jitterGauge = 50;
  s.jitterFirst = -1;
  s.jitterLast = -1;
  r.active = true;
  if (bufferBytes) *bufferBytes = r.sectorsPerRead * kSector;
  Log("read %d..%d, %s", firstSector, lastSector, r.image ? "image" : r.useParanoia ? "paranoia" : "plain");
  return DR_OK;
}

int32_t DR_ReadChunk(uint8_t* buffer, int32_t* bytes, volatile int32_t* abortFlag) {
  Lock lock(S().mutex);
  State& s = S();
  Extraction& r = s.read;
  if (bytes) *bytes = 0;
  if (!r.active || !buffer) return DR_READ_ERROR;
  if (AbortRequested(abortFlag) || r.bytePos >= r.byteEnd) return DR_READ_DONE;

  const int64_t want = std::min<int64_t>(int64_t(r.sectorsPerRead) * kSector, r.byteEnd - r.bytePos);
  int32_t status = DR_READ_DATA;
  if (r.image) {
    std::string error;
    if (!s.imageReader->Read(r.bytePos, buffer, size_t(want), error)) {
      SetError(error);
      return DR_READ_ERROR;
    }
  } else {
    g_events = ChunkEvents{};
    status = ReadDeviceChunk(r, buffer, want, abortFlag);
    if (status != DR_READ_DATA && status != DR_READ_JITTER) return status;
  }
  r.bytePos += want;
  s.peak = std::max<int32_t>(s.peak, PeakOfSamples(buffer, size_t(want)));
  if (r.swapChannels) SwapChannels(buffer, size_t(want));
  s.progress = int32_t((r.bytePos - r.byteBegin) * 100 / (r.byteEnd - r.byteBegin));
  s.jitterGauge = 50 + (s.jitterGauge - 50) / 2;
  if (bytes) *bytes = int32_t(want);
  return status;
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
