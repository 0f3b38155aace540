/*
 * Builds the filenames page and its character substitution dialog. The page's preview labels
 * expand the track and playlist formats with sample field strings. The dialog edits the RILC
 * table, a string of three-character entries (two hex digits and a space), one per illegal
 * character. The dialog holds a reference to the page's m_rilc, so its Store writes into the page,
 * and the page copies the table to the config only in its own Store. Previews are rebuilt on each
 * format edit, on Refresh and after Defaults.
 */
#include "models/settings/FilenamePage.h"

#include <cstdio>
#include <cstdlib>

#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "pipeline/FileNaming.h"

namespace plym::settings {

namespace {

constexpr const char kDefaultFormat[] = "%7-%4";
constexpr const char kHelpTitle[] = "Filename info options";

std::string HelpText() {
  return GetString(3129) +
         "\n\nExamples:\n"
         "%1/%2/%4   gives   Artist/Album/Track Name\n"
         "%1 - %2 - %3   gives   Artist - Album - Track Number\n"
         "%l1 - %u2   gives   artist - ALBUM\n\n"
         "A '/' (or '\\') separates folders and must not be the first character.";
}

// The replacement code of table entry i, or -1 when it does not parse.
int RilcEntry(const std::string& rilc, int i) {
  // Entry i starts at 3*i and needs only its two hex digits, so the last entry may lack its space.
  // From "2D 5F ", i=0 gives 0x2D, i=1 gives 0x5F and i=2 gives -1.
  const size_t at = size_t(3 * i);
  if (at + 2 > rilc.size()) return -1;
  char hex[3] = {rilc[at], rilc[at + 1], 0};
  char* end = nullptr;
  long v = std::strtol(hex, &end, 16);
  // Both characters must parse; with "2G" strtol stops after one character and the entry reads -1.
  return end == hex + 2 && v >= 0 ? int(v) : -1;
}

}  // namespace

std::string FormatPreview(const std::string& format, const std::string& rilc) {
  NameFields fields;
  const int samples[kNameFieldCount] = {3044, 3042, 3045, 3047, 3046, 3043, 3048, 3049, 3088, 3041, 3044};
  // Each name field gets a sample string from the language table, so the preview shows what the
  // format would produce.
  for (int i = 0; i < kNameFieldCount; ++i) fields[size_t(i)] = GetString(samples[i]);
  ExpandedName e = ExpandFileNameFormat(format, fields, rilc);
  // The two parts are concatenated without adding a separator.
  return e.dir + e.name;
}

// ---- Character substitution ----

CCharSubstModel::CCharSubstModel(std::string& rilc) : CPageModel(kDialog, "Character Substitution"), m_rilc(rilc) {
  Add(GroupField(1320, "Illegal Filename Characters"));
  for (int i = 0; i < 10; ++i) {
    // The tenth entry goes under its own group, the one whose substitution is optional.
    if (i == 9) Add(GroupField(1321, "Other (substition is not mandatory)"));
    const char c = kIllegalChars[i];
    Field& f = Add(TextField(kFirstField + i, c == ' ' ? std::string("space :=") : std::string(1, c) + " :="));
    const int code = RilcEntry(rilc, i);
    // Code 0 shows an empty field, a positive code shows that character, and an entry that does
    // not parse shows a single space.
    f.text = code > 0 ? std::string(1, char(code)) : code == 0 ? "" : " ";
  }
}

std::optional<PageError> CCharSubstModel::Validate() {
  for (int i = 0; i < 10; ++i) {
    const std::string& t = Text(kFirstField + i);
    // Only the last character is checked, and only it is stored later, so a field holding several
    // characters still yields one code. Control characters and bytes of 0x80 and above are
    // refused.
    if (!t.empty() && (static_cast<unsigned char>(t.back()) >= 0x80 || static_cast<unsigned char>(t.back()) < 0x20))
      return PageError{kFirstField + i, "Please enter a plain character (letters, digits or punctuation)."};
  }
  return std::nullopt;
}

void CCharSubstModel::Store() {
  std::string table;
  for (int i = 0; i < 10; ++i) {
    const std::string& t = Text(kFirstField + i);
    char code[4];
    // An empty field stores 00, which the constructor shows as empty again. The buffer of 4 holds
    // two uppercase hex digits, a space and the terminator.
    std::snprintf(code, sizeof code, "%02X ", t.empty() ? 0u : unsigned(static_cast<unsigned char>(t.back())));
    table += code;
  }
  // Writes through the reference into the page's copy; the config changes only when the filenames
  // page stores.
  m_rilc = table;
}

// ---- Filenames page ----

CFilenamePageModel::CFilenamePageModel() : CPageModel(kDialog, GetString(3214)) {
  const CConfig& c = Config();
  // The table and split character live in members so the sub-dialog can edit the table and a
  // rejected split entry keeps the earlier character.
  m_rilc = c.RILC;
  m_splitChar = c.SplitTrackChar;
  Add(GroupField(1701, "Track files"));
  Add(TextField(kFileFormat, "Filename format", "format")).text = c.FileFormatString;
  Add(ButtonField(kFileFormatHelp, "?")).joinRow = true;
  Add(LabelField(kFileFormatPreview));
  Add(FolderField(kOutputDir, "Output Path", "output-dir")).text = c.MP3OutputDir;
  Field& convert = Add(FolderField(kConvertOutputDir, "Conversion output path"));
  convert.text = c.CnvOutputDir;
  // The conversion folder is hidden but still loaded and stored, and base Validate skips its
  // folder check while hidden.
  convert.visible = false;
  Add(ButtonField(kCharSubst, "Char Subst"));
  Add(GroupField(1702, "Track names"));
  Add(CheckField(kSplitTrackName, "Split trackname to Artist, Track using split character:", "split")).value =
      c.SplitTrackName != 0;
  Field& split = Add(TextField(kSplitChar, "", "split-char"));
  // Only a code in 1..127 is shown; any other stored value shows an empty field but stays in
  // m_splitChar.
  split.text = m_splitChar > 0 && m_splitChar < 128 ? std::string(1, char(m_splitChar)) : "";
  split.joinRow = true;
  Add(GroupField(1703, "Playlists"));
  Add(TextField(kPlsFormat, "Playlist name format", "playlist-format")).text = c.PlsFileFormatString;
  Add(ButtonField(kPlsFormatHelp, "?")).joinRow = true;
  Add(LabelField(kPlsFormatPreview));
  Add(CheckField(kM3UPlayList, "Add Files to M3U playlist", "m3u")).value = c.M3UPlayList != 0;
  Add(CheckField(kPLSPlayList, "Add Files to PLS playlist", "pls")).value = c.PLSPlayList != 0;
  UpdatePreviews();
}

void CFilenamePageModel::UpdatePreviews() {
  F(kFileFormatPreview).text = FormatPreview(Text(kFileFormat), m_rilc);
  F(kPlsFormatPreview).text = FormatPreview(Text(kPlsFormat), m_rilc);
}

void CFilenamePageModel::OnChanged(int id) {
  if (id == kFileFormat || id == kPlsFormat) UpdatePreviews();
}

PageAction CFilenamePageModel::OnClicked(int id) {
  if (id == kFileFormatHelp || id == kPlsFormatHelp) return PageAction::Message(kHelpTitle, HelpText());
  if (id == kCharSubst) {
    // Each click builds a fresh dialog from the current table and replaces any earlier one. The
    // page owns it so the pointer handed back stays valid.
    m_charSubst = std::make_unique<CCharSubstModel>(m_rilc);
    m_charSubst->Create();
    return PageAction::SubDialog(m_charSubst.get());
  }
  return {};
}

std::optional<PageError> CFilenamePageModel::Validate() {
  // The default format is put back before the error is returned, so the preview shows it and a
  // second Validate passes.
  if (Text(kFileFormat).find('%') == std::string::npos) {
    F(kFileFormat).text = kDefaultFormat;
    UpdatePreviews();
    return PageError{kFileFormat, "incorrect output format "};
  }
  return CPageModel::Validate();
}

void CFilenamePageModel::Store() {
  CConfig& c = Config();
  c.FileFormatString = Text(kFileFormat);
  c.PlsFileFormatString = Text(kPlsFormat);
  c.MP3OutputDir = WithTrailingSlash(Text(kOutputDir));
  c.CnvOutputDir = WithTrailingSlash(Text(kConvertOutputDir));
  c.SplitTrackName = Value(kSplitTrackName);
  const std::string& split = Text(kSplitChar);
  // An empty or non-ASCII split entry keeps the previous character.
  if (!split.empty() && static_cast<unsigned char>(split[0]) < 0x80) m_splitChar = split[0];
  c.SplitTrackChar = m_splitChar;
  c.RILC = m_rilc;
  c.M3UPlayList = Value(kM3UPlayList);
  c.PLSPlayList = Value(kPLSPlayList);
}

void CFilenamePageModel::Defaults() {
  F(kFileFormat).text = kDefaultFormat;
  // Both output folders default to the same folder.
  const std::string myMusic = plym::WithTrailingSlash(plym::GetMusicDir());
  F(kOutputDir).text = myMusic;
  F(kConvertOutputDir).text = myMusic;
  F(kSplitTrackName).value = 0;
  F(kSplitChar).text = "/";
  F(kPlsFormat).text = "playlist";
  F(kM3UPlayList).value = 1;
  F(kPLSPlayList).value = 1;
  UpdatePreviews();
}

}  // namespace plym::settings
