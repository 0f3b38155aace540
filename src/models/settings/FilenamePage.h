// The "Filenames" settings page: track and playlist name formats with a live preview, output
// folders, the title split and the playlists; and its "Char Subst" dialog for the "RILC" table.
#pragma once
#include <memory>

#include "models/settings/PageModel.h"

namespace plym::settings {

enum FilenameControl {
  kFileFormat = 1076,
  kFileFormatPreview = 1077,
  kFileFormatHelp = 1078,
  kPlsFormat = 1080,
  kPlsFormatPreview = 1081,
  kPlsFormatHelp = 1079,
  kOutputDir = 1017,
  kConvertOutputDir = 1018,
  kSplitTrackName = 1149,
  kSplitChar = 1119,
  kM3UPlayList = 1091,
  kPLSPlayList = 1092,
  kCharSubst = 1095,
};

// The expansion of a format with the sample fields, directory part then name part.
std::string FormatPreview(const std::string& format, const std::string& rilc);

// "Character Substitution": one field per illegal character, holding its replacement.
class CCharSubstModel : public CPageModel {
 public:
  static constexpr int kDialog = 3061;
  static constexpr int kFirstField = 1300;  // fields 1300..1309 in the order of the table
  explicit CCharSubstModel(std::string& rilc);
  std::optional<PageError> Validate() override;
  void Store() override;

 private:
  std::string& m_rilc;
};

class CFilenamePageModel : public CPageModel {
 public:
  static constexpr int kDialog = 3060;
  CFilenamePageModel();
  // Refuses a track format without '%' (and puts the default back).
  std::optional<PageError> Validate() override;
  void Store() override;
  void Defaults() override;
  void Refresh() override { UpdatePreviews(); }
  const std::string& Rilc() const { return m_rilc; }

 protected:
  void OnChanged(int id) override;
  PageAction OnClicked(int id) override;

 private:
  void UpdatePreviews();
  std::string m_rilc;
  int m_splitChar;
  std::unique_ptr<CCharSubstModel> m_charSubst;
};

}  // namespace plym::settings
