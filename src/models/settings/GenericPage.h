// The "Generic" settings page: temporary folder, tags (ReplayGain too), normalization, shutdown,
// CD playback.
#pragma once
#include "models/settings/PageModel.h"

namespace plym::settings {

enum GenericControl {
  kTempDir = 1186,
  kId3Version = 1044,
  kTrackNrFormat = 1197,
  kTagComment = 1142,
  kEncodedBy = 1143,
  kNormalize = 1041,
  kNormLowLevel = 1121,
  kLNormFactor = 1119,
  kNormHighLevel = 1120,
  kHNormFactor = 1122,
  kAutoShutDown = 1195,
  kCDPlayDigital = 1196,
  kReplayGain = 1750,
  kReplayGainTruePeak = 1751,
};

class CGenericPageModel : public CPageModel {
 public:
  static constexpr int kDialog = 1540;
  CGenericPageModel();
  void Store() override;
  void Defaults() override;

 protected:
  void OnChanged(int id) override;
};

}  // namespace plym::settings
