/*
 * Loads temp folder, tag, normalization and finishing options from the config into fields, and
 * Store writes them back. The ReplayGain flags are instead loaded and saved through their own
 * settings object. The true-peak box is enabled only while the ReplayGain box is checked, both at
 * construction and on each change. A change of tag version stores the whole page at once. Combo
 * values outside their lists show no entry and then leave the config value untouched.
 */
#include "models/settings/GenericPage.h"

#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "pipeline/Loudness.h"

namespace plym::settings {

namespace {
// Normalization factors below 1 % would silence a track.
int AtLeastOne(int factor) { return factor > 0 ? factor : 1; }

// A number field spinning from spinMin to 100 with a '%' suffix. Only the factor fields pass
// joinRow true.
Field Percent(int id, std::string label, int spinMin, bool joinRow, std::string key) {
  Field f = NumberField(id, std::move(label), spinMin, 100, std::move(key));
  f.suffix = "%";
  f.joinRow = joinRow;
  return f;
}
}  // namespace

CGenericPageModel::CGenericPageModel() : CPageModel(kDialog, GetString(3211)) {
  const CConfig& c = Config();
  Add(GroupField(1701, "Files"));
  Add(FolderField(kTempDir, "Temp directory", "temp-dir")).text = c.TempDir;
  Add(GroupField(1702, "Tags"));
  Add(ComboField(kId3Version, "ID3 Tag Version", {"None", "ID3-V1", "ID3-V2", "ID3-V1 &  ID3-V2"}, "id3-version"))
      .value = c.ID3Version;
  Add(ComboField(kTrackNrFormat, "Track Nr Format", {"N", "N / TN", "0 N", "0 N / 0 TN"}, "track-number-format"))
      .value = c.ID3V2TrackNumber;
  Add(TextField(kTagComment, "Tag comment field", "comment")).text = c.ID3Comment;
  Add(TextField(kEncodedBy, "Encoded-by field", "encoded-by")).text = c.ID3EncodedBy;
  // ReplayGain is read once here and saved as a whole in Store, apart from CConfig.
  const ReplayGainSettings replayGain = ReplayGainSettings::Load();
  Add(CheckField(kReplayGain, "ReplayGain tags (track and album loudness)", "replaygain")).value = replayGain.enabled;
  Add(CheckField(kReplayGainTruePeak, "True peak (between the samples)", "replaygain-true-peak")).value =
      replayGain.truePeak;
  // True peak starts disabled when ReplayGain is off.
  Enable(kReplayGainTruePeak, replayGain.enabled);
  Add(GroupField(1703, "Normalization", 1));
  Add(CheckField(kNormalize, "Normalize", "normalize")).value = c.bNormTrack != 0;
  Add(Percent(kNormLowLevel, "If signal is <", 0, false, "norm-low-level")).value = c.NormLowLevel;
  Field& low = Add(Percent(kLNormFactor, "To", 1, true, "norm-low-factor"));
  low.value = c.LNormFactor;
  // Only the factor fields get an explicit valid range, 1..100, which base Validate checks while
  // they are visible.
  low.validMin = 1;
  low.validMax = 100;
  Add(Percent(kNormHighLevel, "If signal is >", 0, false, "norm-high-level")).value = c.NormHighLevel;
  Field& high = Add(Percent(kHNormFactor, "To", 1, true, "norm-high-factor"));
  high.value = c.HNormFactor;
  high.validMin = 1;
  high.validMax = 100;
  Add(GroupField(1704, "When done", 1));
  Add(CheckField(kAutoShutDown, "Automatic shutdown after ripping / encoding", "auto-shutdown")).value =
      c.AutoShutDown != 0;
  Add(CheckField(kCDPlayDigital, "Digital CD Playback", "digital-playback")).value = c.CDPlayDigital != 0;
  // Values outside the lists (edited by hand) show no entry rather than a wrong one.
  for (int id : {kId3Version, kTrackNrFormat})
    if (Value(id) < 0 || Value(id) >= int(Find(id)->items.size())) F(id).value = -1;
}

void CGenericPageModel::OnChanged(int id) {
  // The tag version takes effect at once, so the other pages see it.
  if (id == kId3Version) Store();
  if (id == kReplayGain) Enable(kReplayGainTruePeak, Value(kReplayGain) != 0);
}

void CGenericPageModel::Store() {
  CConfig& c = Config();
  c.TempDir = WithTrailingSlash(Text(kTempDir));
  // -1 (no entry shown) keeps the stored value instead of writing -1.
  if (Value(kId3Version) >= 0) c.ID3Version = Value(kId3Version);
  if (Value(kTrackNrFormat) >= 0) c.ID3V2TrackNumber = Value(kTrackNrFormat);
  c.ID3Comment = Text(kTagComment);
  c.ID3EncodedBy = Text(kEncodedBy);
  c.bNormTrack = Value(kNormalize);
  c.NormLowLevel = Value(kNormLowLevel);
  // AtLeastOne stores 1 for a factor field holding 0 or less.
  c.LNormFactor = AtLeastOne(Value(kLNormFactor));
  c.NormHighLevel = Value(kNormHighLevel);
  c.HNormFactor = AtLeastOne(Value(kHNormFactor));
  c.AutoShutDown = Value(kAutoShutDown);
  c.CDPlayDigital = Value(kCDPlayDigital);
  // A fresh settings object is filled with just these two flags and saved.
  ReplayGainSettings replayGain;
  replayGain.enabled = Value(kReplayGain) != 0;
  replayGain.truePeak = Value(kReplayGainTruePeak) != 0;
  replayGain.Save();
}

void CGenericPageModel::Defaults() {
  F(kTempDir).text.clear();  // the system temporary folder at the time of each job
  F(kNormalize).value = 0;
  F(kNormLowLevel).value = 90;
  F(kLNormFactor).value = 90;
  F(kNormHighLevel).value = 98;
  F(kHNormFactor).value = 98;
  // Index 3 is the last ID3 entry, both tag versions.
  F(kId3Version).value = 3;
  F(kTagComment).text.clear();
  F(kEncodedBy).text = "Plym Audio CD Ripper";
  F(kAutoShutDown).value = 0;
  F(kTrackNrFormat).value = 0;
  F(kCDPlayDigital).value = 1;
  F(kReplayGain).value = 1;
  F(kReplayGainTruePeak).value = 0;
}

}  // namespace plym::settings
