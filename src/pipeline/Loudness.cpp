/*
 * Measures track loudness with libebur128 and turns it into ReplayGain values and tags. A
 * CTrackLoudness owns one library state through its Meter: Begin creates it, Add feeds it chunk by
 * chunk, Loudness and Peak read it, and AlbumLoudness pools the states of several tracks.
 * TrackLoudnessTags and AlbumLoudness produce the values of a LoudnessTags record. LoudnessText
 * formats that record for display, and WriteLoudnessTags writes it into a file in the form its
 * TagLib file type carries. RetagLoudnessInPlace does the same for a finished file through a
 * tagged copy that replaces it.
 */
#include "pipeline/Loudness.h"

#include <ebur128.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "core/Config.h"
#include "pipeline/OwnedFiles.h"

// Missing keys give the defaults 1 and 0; any non-zero stored value counts as on.
ReplayGainSettings ReplayGainSettings::Load() {
  const CIniFile& ini = Config().Ini();
  ReplayGainSettings s;
  s.enabled = ini.GetValue("General", "ReplayGain", 1) != 0;
  s.truePeak = ini.GetValue("General", "ReplayGainTruePeak", 0) != 0;
  return s;
}

// Both flags are stored as 1 or 0, the form Load reads back.
void ReplayGainSettings::Save() const {
  CIniFile& ini = Config().Ini();
  ini.SetValue("General", "ReplayGain", enabled ? 1 : 0);
  ini.SetValue("General", "ReplayGainTruePeak", truePeak ? 1 : 0);
}

// The channel count is kept beside the state because Peak queries the library channel by channel;
// the destructor frees the state.
struct CTrackLoudness::Meter {
  ebur128_state* state = nullptr;
  unsigned channels = 0;
  ~Meter() { ebur128_destroy(&state); }
};

CTrackLoudness::CTrackLoudness(bool truePeak) : m_truePeak(truePeak) {}
CTrackLoudness::~CTrackLoudness() { delete m_meter; }
// The source is left without a meter, so only one of the two objects frees it, and the moved-from
// object reports Started() as false.
CTrackLoudness::CTrackLoudness(CTrackLoudness&& other) noexcept
    : m_meter(std::exchange(other.m_meter, nullptr)), m_truePeak(other.m_truePeak) {}
CTrackLoudness& CTrackLoudness::operator=(CTrackLoudness&& other) noexcept {
  // Self-assignment is skipped because deleting first would free the very meter about to be taken.
  if (this != &other) {
    delete m_meter;
    m_meter = std::exchange(other.m_meter, nullptr);
    m_truePeak = other.m_truePeak;
  }
  return *this;
}

// Any earlier measurement is dropped first, so a refused format leaves the object unstarted rather
// than still measuring into the old state. Only mono and stereo at a positive rate are accepted.
bool CTrackLoudness::Begin(int rate, int channels) {
  delete m_meter;
  m_meter = nullptr;
  if (rate <= 0 || channels < 1 || channels > 2) return false;
  // The histogram keeps the memory of a measurement small and fixed, whatever the track's length.
  ebur128_state* state = ebur128_init(unsigned(channels), unsigned(rate),
                                      EBUR128_MODE_I | EBUR128_MODE_HISTOGRAM |
                                          (m_truePeak ? EBUR128_MODE_TRUE_PEAK : EBUR128_MODE_SAMPLE_PEAK));
  // When the library gives no state, Begin fails and later Add calls do nothing.
  if (!state) return false;
  m_meter = new Meter{state, unsigned(channels)};
  return true;
}

// Ignored before a successful Begin and for empty chunks; `samples` must hold frames × channels
// interleaved values.
void CTrackLoudness::Add(const int16_t* samples, size_t frames) {
  if (m_meter && frames) ebur128_add_frames_short(m_meter->state, samples, frames);
}

// This is the global integrated loudness over everything added so far. An infinite or NaN result
// counts as no measurement, so callers never receive one.
bool CTrackLoudness::Loudness(double& lufs) const {
  if (!m_meter) return false;
  return ebur128_loudness_global(m_meter->state, &lufs) == EBUR128_SUCCESS && std::isfinite(lufs);
}

// The largest peak over all channels, true peak or sample peak as chosen at construction. Channels
// whose query fails are left out, and the result is 0 before Begin.
double CTrackLoudness::Peak() const {
  if (!m_meter) return 0;
  double peak = 0;
  for (unsigned c = 0; c < m_meter->channels; ++c) {
    double p = 0;
    if ((m_truePeak ? ebur128_true_peak(m_meter->state, c, &p) : ebur128_sample_peak(m_meter->state, c, &p)) ==
        EBUR128_SUCCESS)
      peak = std::max(peak, p);
  }
  return peak;
}

// Example: a track measured at -12 LUFS with factor 1 gets -18 + 12 = -6 dB. The same track
// written at factor 0.5 is 6.02 dB quieter, so it gets -6 + 6.02 = 0.02 dB and half the peak. With
// no measurement or a factor of zero or below, `tags` is left unchanged and the result is false.
bool TrackLoudnessTags(const CTrackLoudness& track, double factor, LoudnessTags& tags) {
  double lufs = 0;
  if (!track.Loudness(lufs) || factor <= 0) return false;
  tags.haveTrack = true;
  tags.trackGain = kReplayGainReference - lufs - 20 * std::log10(factor);
  tags.trackPeak = track.Peak() * factor;
  return true;
}

// Null and unstarted tracks are skipped. The library computes one loudness over the pooled states
// rather than averaging the track values, and the peak is the largest track peak. `peak` is set
// even when false is returned, `gain` only on success.
bool AlbumLoudness(const std::vector<const CTrackLoudness*>& tracks, double& gain, double& peak) {
  std::vector<ebur128_state*> states;
  peak = 0;
  for (const CTrackLoudness* t : tracks)
    if (t && t->m_meter) {
      states.push_back(t->m_meter->state);
      peak = std::max(peak, t->Peak());
    }
  double lufs = 0;
  if (states.empty() || ebur128_loudness_global_multiple(states.data(), states.size(), &lufs) != EBUR128_SUCCESS ||
      !std::isfinite(lufs))
    return false;
  // Example: a pooled loudness of -11 LUFS gives an album gain of -18 + 11 = -7 dB.
  gain = kReplayGainReference - lufs;
  return true;
}

std::string GainText(double gain) {
  char text[32];
  // Two decimals and the unit, e.g. -6.534 gives "-6.53 dB"; snprintf truncates rather than
  // overruns the 32-byte buffer.
  std::snprintf(text, sizeof text, "%.2f dB", gain);
  return text;
}

std::string PeakText(double peak) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", peak);
  return text;
}

// Album values are appended only after track values, so a record with album values alone gives
// empty text.
std::string LoudnessText(const LoudnessTags& t) {
  if (!t.haveTrack) return {};
  std::string text = "ReplayGain track " + GainText(t.trackGain) + " (peak " + PeakText(t.trackPeak) + ")";
  if (t.haveAlbum) text += ", album " + GainText(t.albumGain) + " (peak " + PeakText(t.albumPeak) + ")";
  return text;
}

// Example: -11.53 dB × 256 = -2951.68, rounded to -2952. The clamp keeps gains beyond about ±128
// dB inside the signed 16-bit range.
int R128Gain(double gain) { return int(std::clamp(std::lround(gain * 256), -32768L, 32767L)); }

namespace {

using TagLib::String;

// NAME/value pairs of the tags; `r128` gives the Opus form.
std::vector<std::pair<std::string, std::string>> TagValues(const LoudnessTags& t, bool r128) {
  // Track entries come before album entries, and a half that is absent adds nothing.
  std::vector<std::pair<std::string, std::string>> values;
  // R128 gains are relative to -23 LUFS: 5 dB below the ReplayGain reference.
  const double shift = kR128Reference - kReplayGainReference;
  // The shift is -5 dB, so a ReplayGain of -6.53 dB becomes an R128 gain of -11.53 dB before
  // scaling. The R128 form lists no peaks.
  if (r128) {
    if (t.haveTrack) values.emplace_back("R128_TRACK_GAIN", std::to_string(R128Gain(t.trackGain + shift)));
    if (t.haveAlbum) values.emplace_back("R128_ALBUM_GAIN", std::to_string(R128Gain(t.albumGain + shift)));
    return values;
  }
  if (t.haveTrack) {
    values.emplace_back("REPLAYGAIN_TRACK_GAIN", GainText(t.trackGain));
    values.emplace_back("REPLAYGAIN_TRACK_PEAK", PeakText(t.trackPeak));
  }
  if (t.haveAlbum) {
    values.emplace_back("REPLAYGAIN_ALBUM_GAIN", GainText(t.albumGain));
    values.emplace_back("REPLAYGAIN_ALBUM_PEAK", PeakText(t.albumPeak));
  }
  return values;
}

void SetXiph(TagLib::Ogg::XiphComment* tag, const LoudnessTags& t, bool r128) {
  if (!tag) return;
  // With replace set, addField overwrites a field of the same name, so tagging again leaves one
  // value per name.
  for (const auto& [name, value] : TagValues(t, r128)) tag->addField(name, String(value, String::UTF8), true);
}

void SetApe(TagLib::APE::Tag* tag, const LoudnessTags& t) {
  if (!tag) return;
  // addValue with replace set overwrites an existing APE item of that name, for the same reason.
  for (const auto& [name, value] : TagValues(t, false)) tag->addValue(name, String(value, String::UTF8), true);
}

void SetId3v2(TagLib::ID3v2::Tag* tag, const LoudnessTags& t) {
  using TagLib::ID3v2::UserTextIdentificationFrame;
  if (!tag) return;
  for (const auto& [name, value] : TagValues(t, false)) {
    // An earlier TXXX frame with the same description is removed first, so writing again never
    // leaves two values. Latin-1 is enough because GainText and PeakText produce plain ASCII.
    if (auto* old = UserTextIdentificationFrame::find(tag, name)) tag->removeFrame(old);
    auto* frame = new UserTextIdentificationFrame(String::Latin1);
    frame->setDescription(name);
    frame->setText(value);
    // The tag takes ownership of the frame allocated above.
    tag->addFrame(frame);
  }
}

void SetMp4(TagLib::MP4::Tag* tag, const LoudnessTags& t) {
  if (!tag) return;
  for (auto [name, value] : TagValues(t, false)) {
    // Names go lower-case into the iTunes freeform namespace, e.g.
    // "----:com.apple.iTunes:replaygain_track_gain"; setItem replaces an item with the same key.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    tag->setItem("----:com.apple.iTunes:" + name, TagLib::StringList(String(value, String::UTF8)));
  }
}

}  // namespace

bool WriteLoudnessTags(const std::string& file, const LoudnessTags& tags, std::string* error) {
  // An empty record counts as success without opening the file.
  if (!tags.haveTrack && !tags.haveAlbum) return true;
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  try {
    // The file is opened without reading audio properties, and its concrete type decides where the
    // values go. Any exception TagLib throws ends below as a false result carrying its message.
    TagLib::FileRef ref(file.c_str(), false);
    TagLib::File* f = ref.file();
    if (!f || !f->isValid()) return fail("cannot read the tags of " + file);
    bool saved = true;
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(f)) {
      // The other tags of the file stay as they are; ID3v2 as the rest of the program writes it.
      SetId3v2(mpeg->ID3v2Tag(true), tags);
      // Only the ID3v2 tag is saved, as version 2.3. StripNone keeps any ID3v1 or APE tag as it
      // is, and DoNotDuplicate keeps the values from being copied into those tags.
      saved = mpeg->save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3,
                         TagLib::File::DoNotDuplicate);
    } else if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(f)) {
      SetXiph(opus->tag(), tags, true);
      saved = opus->save();
    } else if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(f)) {
      SetXiph(vorbis->tag(), tags, false);
      saved = vorbis->save();
    } else if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(f)) {
      // FLAC gets a Xiph comment block, created when the file has none.
      SetXiph(flac->xiphComment(true), tags, false);
      saved = flac->save();
    } else if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(f)) {
      SetMp4(mp4->tag(), tags);
      saved = mp4->save();
    } else if (auto* ape = dynamic_cast<TagLib::APE::File*>(f)) {
      // An APE tag is created when missing, for Monkey's Audio, Musepack and WavPack alike.
      SetApe(ape->APETag(true), tags);
      saved = ape->save();
    } else if (auto* mpc = dynamic_cast<TagLib::MPC::File*>(f)) {
      SetApe(mpc->APETag(true), tags);
      saved = mpc->save();
    } else if (auto* wv = dynamic_cast<TagLib::WavPack::File*>(f)) {
      SetApe(wv->APETag(true), tags);
      saved = wv->save();
    } else {
      // Other formats succeed unchanged, so callers may pass every output through this function.
      return true;  // WAV, WMA, AAC in ADTS, ...: no place for them
    }
    return saved ? true : fail("cannot write the tags of " + file);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
}

// The file is copied byte for byte into a part file beside it, the copy is tagged, and then it is
// renamed over the original. On any failure before the rename, the CPartFile destructor deletes
// the copy and the original stays untouched.
bool RetagLoudnessInPlace(const std::string& file, const LoudnessTags& tags, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // The file as it is now: a regular file, read without following a link or blocking.
  const int in = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO under that name from hanging
  // the open. The regular-file check below then rejects anything but a plain file.
  if (in < 0) return fail(file + ": " + std::strerror(errno));
  struct stat st {};
  if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(in);
    return fail(file + " is not a regular file");
  }
  // The copy is made in the same folder, so the final rename stays within one file system.
  CPartFile copy;
  std::string why;
  if (!copy.Create(file, &why)) {
    close(in);
    return fail(why);
  }
  bool copied = false;
  // "r+b" opens the empty file Create made without creating it anew.
  if (FILE* out = std::fopen(copy.Path().c_str(), "r+b")) {
    std::vector<char> buffer(1 << 16);
    copied = true;
    // Read returning 0 ends the loop at end of file; a read error or a short write stops it with
    // `copied` false.
    for (ssize_t n; copied && (n = read(in, buffer.data(), buffer.size())) != 0;)
      copied = n > 0 && std::fwrite(buffer.data(), 1, size_t(n), out) == size_t(n);
    // fclose is checked too, because buffered data is written then and that can fail.
    copied = std::fclose(out) == 0 && copied;
  }
  close(in);
  if (!copied) return fail("cannot copy " + file + " to tag it");
  // The copy takes the original's permission bits; a failure of chmod is not reported.
  chmod(copy.Path().c_str(), st.st_mode & 07777);
  if (!WriteLoudnessTags(copy.Path(), tags, error)) return false;
  // This rename replaces the original, so the file's name points at the tagged copy in one step.
  return copy.Commit(true, error);
}
