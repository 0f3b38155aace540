// The album record: defaults, texts and the chain of local sources.
#include "disc/CDInfo.h"

#include <cstdio>

#include "core/Config.h"
#include "core/Language.h"
#include "core/TextClean.h"
#include "core/Trace.h"
#include "disc/GenreTable.h"

namespace {

// The submitter value that every Init writes into the record.
constexpr const char* kSubmittedViaLocal = "Mivu(local)";

std::string NumberedName(int stringId, int number) {
  char buf[16];
  // A blank followed by at least two digits: number 7 gives " 07", and 100 gives " 100".
  std::snprintf(buf, sizeof buf, " %02d", number);
  return GetString(stringId) + buf;
}

}  // namespace

const char* CDInfoSourceName(CDInfoSource source) {
  switch (source) {
    case CDInfoSource::LocalCDDB: return "local CDDB";
    case CDInfoSource::CDPlayerIni: return "CDPlayer.ini";
    case CDInfoSource::WinampDB: return "Winamp CD database";
    case CDInfoSource::CDText: return "CD-Text";
    case CDInfoSource::None: break;
  }
  return "none";
}

CDInfoHooks& GetCDInfoHooks() {
  static CDInfoHooks hooks;
  return hooks;
}

CDInfo::CDInfo() { Init(); }

void CDInfo::Init() {
  // Defaults come from GetString by string number, so a record no source fills shows these texts.
  m_strArtist = GetString(3039);
  m_strTitle = GetString(3040);
  m_strExtDisc.clear();
  m_nRevision = -1;
  m_strCDDBCat.clear();
  m_strYear.clear();
  m_strGenre = GetString(3127);
  for (int s = 0; s < kMaxTocSlots; ++s) {
    // Every slot first gets the default track name and loses its release facts, so slots beyond
    // the current TOC keep no names from an earlier disc.
    m_TrackInfo[s].m_strTrackName = NumberedName(3090, s + 1);
    m_TrackInfo[s].m_strExtTrackName.clear();
    m_TrackInfo[s].m_release = CTrackRelease();
  }
  m_release = CAlbumRelease();
  for (int n = 0; n < m_nNumtracks && n < kMaxTocSlots; ++n) {
    // Then each track in the TOC is renamed by its kind, 3090 for audio and 3089 for data,
    // numbered from 1: slot 0 is track 01.
    m_TrackInfo[n].m_strTrackName = NumberedName(IsAudioTrack(n + 1) ? 3090 : 3089, n + 1);
    m_TrackInfo[n].m_strExtTrackName.clear();
  }
  m_nRevision = -1;
  m_strSubmittedVia = kSubmittedViaLocal;
}

std::string CDInfo::GetTrackName(int slot) const {
  // An out-of-range slot reads as empty instead of throwing, unlike GetTocEntry, which uses at().
  return slot >= 0 && slot < kMaxTocSlots ? m_TrackInfo[slot].m_strTrackName : std::string();
}

void CDInfo::SetTrackName(const std::string& text, int slot) {
  if (slot >= 0 && slot < kMaxTocSlots) m_TrackInfo[slot].m_strTrackName = plym::CleanText(text);
}

std::string CDInfo::GetExtTrackName(int slot) const {
  return slot >= 0 && slot < kMaxTocSlots ? m_TrackInfo[slot].m_strExtTrackName : std::string();
}

void CDInfo::SetExtTrackName(const std::string& text, int slot) {
  if (slot >= 0 && slot < kMaxTocSlots) m_TrackInfo[slot].m_strExtTrackName = plym::CleanText(text);
}

namespace {

std::vector<std::string> CleanTexts(std::vector<std::string> texts) {
  for (std::string& t : texts) t = plym::CleanText(t);
  return texts;
}

}  // namespace

void CDInfo::SetRelease(const CAlbumRelease& release) {
  m_release = release;
  // Every text field of the copy is cleaned; the numbers, the flags and coverFile are kept as
  // given.
  for (std::string* text : {&m_release.releaseId, &m_release.releaseGroupId, &m_release.discId, &m_release.date,
                            &m_release.country, &m_release.label, &m_release.catalogNumber, &m_release.barcode,
                            &m_release.format})
    *text = plym::CleanText(*text);
  m_release.artistIds = CleanTexts(m_release.artistIds);
}

CTrackRelease CDInfo::GetTrackRelease(int slot) const {
  return slot >= 0 && slot < kMaxTocSlots ? m_TrackInfo[slot].m_release : CTrackRelease();
}

void CDInfo::SetTrackRelease(const CTrackRelease& release, int slot) {
  if (slot < 0 || slot >= kMaxTocSlots) return;
  // The slot's release facts are set field by field so that each passes through CleanText; the
  // slot's track names are left alone.
  CTrackRelease& r = m_TrackInfo[slot].m_release;
  r.artist = plym::CleanText(release.artist);
  r.artistIds = CleanTexts(release.artistIds);
  r.isrc = plym::CleanText(release.isrc);
  r.recordingId = plym::CleanText(release.recordingId);
  r.trackId = plym::CleanText(release.trackId);
}

void CDInfo::SetArtist(const std::string& text) { m_strArtist = plym::CleanText(text); }
void CDInfo::SetTitle(const std::string& text) { m_strTitle = plym::CleanText(text); }
void CDInfo::SetExtDisc(const std::string& text) { m_strExtDisc = plym::CleanText(text); }
void CDInfo::SetYear(const std::string& text) { m_strYear = plym::CleanText(text); }
void CDInfo::SetCDDBCat(const std::string& text) { m_strCDDBCat = plym::CleanText(text); }
void CDInfo::SetSubmittedVia(const std::string& text) { m_strSubmittedVia = plym::CleanText(text); }

void CDInfo::SetGenre(const std::string& text) {
  std::string genre = plym::CleanText(text);
  // The cleaned genre goes to Genres().EnsureGenre with the user's genre file before the record
  // stores it.
  Genres().EnsureGenre(genre, UserGenreFilePath());
  m_strGenre = std::move(genre);
}

std::string CDInfo::GetCDDBCat() {
  // A disc read from the CDDB keeps its category; any other takes the one of its genre.
  if (m_nRevision < 0 || m_strCDDBCat.empty()) m_strCDDBCat = Genres().CategoryOfGenre(m_strGenre);
  return m_strCDDBCat;
}

CDInfoSource CDInfo::ReadCDInfo() {
  PLYM_TRACE_ENTRY(TraceModule::CDInfo, "CDInfo::ReadCDInfo()");
  // The disc ID is computed before Init, which resets only the texts and the release facts, so
  // every source below sees the new ID.
  m_dwDiscID = CalculateDiscID();
  Init();
  m_infoSource = CDInfoSource::None;
  // Without tracks no source is asked, and the record keeps Init's defaults with source None.
  if (m_nNumtracks > 0) {
    // The sources are asked in this order, and the first that answers wins. The Winamp database
    // counts only when it returns 1.
    if (ReadLocalCDDB())
      m_infoSource = CDInfoSource::LocalCDDB;
    else if (ReadCDPlayerIni())
      m_infoSource = CDInfoSource::CDPlayerIni;
    else if (ReadFromWinampDB() == 1)
      m_infoSource = CDInfoSource::WinampDB;
    else if (ReadCDText())
      m_infoSource = CDInfoSource::CDText;
    // A release saved for this disc adds its identifiers to what a source gave, or names the
    // album itself when no source knew the disc.
    auto& saved = GetCDInfoHooks().readSavedRelease;
    // The hook runs whichever source answered, and its return value is not used.
    if (saved) saved(*this, m_infoSource == CDInfoSource::None);
  }
  PLYM_TRACE_EXIT(TraceModule::CDInfo, "CDInfo::ReadCDInfo() source %s", CDInfoSourceName(m_infoSource));
  return m_infoSource;
}

bool CDInfo::ReadLocalCDDB() {
  // With no hook installed, the local store reports "not found".
  if (m_nNumtracks <= 0) return false;
  auto& hook = GetCDInfoHooks().readLocalCDDB;
  return hook ? hook(*this) : false;
}

bool CDInfo::SaveCDInfo() {
  bool ok = true;
  // Each store is tried even after an earlier one failed, and ok ends up false when any store that
  // was tried failed. SaveCDPlayerIni and saveRelease are called before the && so that they always
  // run.
  if (Config().SaveToLocalCDDB && GetCDInfoHooks().saveLocalCDDB) ok = GetCDInfoHooks().saveLocalCDDB(*this);
  if (Config().SaveToCDPlayer) ok = SaveCDPlayerIni() && ok;
  // A release is saved only when the record has a release ID or a cover file.
  if ((!m_release.releaseId.empty() || !m_release.coverFile.empty()) && GetCDInfoHooks().saveRelease) ok = GetCDInfoHooks().saveRelease(*this) && ok;
  return ok;
}

int32_t CMivuDoc::ReadCDInfo() {
  // ReadToc comes first because ReadCDInfo asks no source unless the record has tracks. The value
  // returned is the TOC read's status alone.
  int32_t status = m_cdInfo.ReadToc();
  m_cdInfo.ReadCDInfo();
  return status;
}
