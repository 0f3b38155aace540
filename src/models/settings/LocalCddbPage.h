// The "Local CDDB" settings page: where album entries are kept and in which layout.
#pragma once
#include "models/settings/PageModel.h"

namespace plym::settings {

enum LocalCddbControl {
  kCddbPath = 1082,
  kWinampPath = 1083,
  kWindowsFormat = 1099,
  kUnixFormat = 1100,
  kSaveToCDPlayer = 1113,
  kSaveToLocalCddb = 1114,
  kLongDirNames = 1115,
  kDosTextFiles = 1205,
};

class CLocalCddbPageModel : public CPageModel {
 public:
  static constexpr int kDialog = 3066;
  CLocalCddbPageModel();
  void Store() override;
  void Defaults() override;
};

}  // namespace plym::settings
