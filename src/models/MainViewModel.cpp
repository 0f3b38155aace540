/*
 * Holds the main view's album state: the disc's CDInfo, the editable album fields, the per-track
 * rows, the modified flag and the view state. LoadDisc copies a disc in and builds the rows. The
 * setters mark m_modified only when the text actually changes, and SaveCDInfo writes the fields
 * and row names back into the CDInfo but saves only when modified. EnterState and RestoreState
 * nest temporary states by counting in m_passing, and LoadDisc and DiscRemoved change either the
 * current or the remembered state depending on that count. Status texts come from the disc's rip
 * status file, opened anew on each call.
 */
#include "models/MainViewModel.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <cstdio>

#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "disc/GenreTable.h"
#include "pipeline/FileNaming.h"
#include "pipeline/RipStatusFile.h"

namespace {

std::string TrackNumberText(int track, int offset) {
  char buf[16];
  // Track plus offset, padded to two digits: track 3 with offset 10 gives "13", and track 1 with
  // offset -5 gives "-4".
  std::snprintf(buf, sizeof buf, "%02d", track + offset);
  return buf;
}

}  // namespace

void CMainViewModel::EnterState(ViewState state) {
  // Only the outermost EnterState remembers the state to return to. EnterState(Job) from Idle and
  // then EnterState(Settings) leaves m_previous at Idle with m_passing 2.
  if (m_passing++ == 0) m_previous = m_state;
  m_state = state;
}

void CMainViewModel::RestoreState() {
  // Inner calls only decrement. The last one, or a call with the count already 0, restores.
  // Without a disc the result is always NoDisc.
  if (m_passing > 0 && --m_passing > 0) return;
  m_state = m_hasDisc ? m_previous : ViewState::NoDisc;
  // Returning never lands in Starting; that state becomes Idle or NoDisc.
  if (m_state == ViewState::Starting) m_state = m_hasDisc ? ViewState::Idle : ViewState::NoDisc;
}

void CMainViewModel::LoadDisc(const CDInfo& info) {
  m_album = info;
  m_hasDisc = true;
  m_modified = false;
  m_trackOffset = 0;
  // While states are nested, the new Idle goes into m_previous so that the last RestoreState
  // returns to it.
  if (m_passing == 0) m_state = ViewState::Idle;
  else m_previous = ViewState::Idle;
  m_fields = {m_album.GetArtist(), m_album.GetTitle(), m_album.GetYear(), m_album.GetGenre()};
  // The genre box can only select what the genre table knows.
  Genres().EnsureGenre(m_fields.genre, UserGenreFilePath());
  BuildRows();
}

void CMainViewModel::DiscRemoved() {
  // Flushes pending edits before the album is dropped; SaveCDInfo writes to disk only if something
  // changed.
  if (m_hasDisc) SaveCDInfo();
  m_hasDisc = false;
  m_album = CDInfo();
  m_fields = {};
  m_rows.clear();
  m_trackOffset = 0;
  m_modified = false;
  if (m_passing == 0) m_state = ViewState::NoDisc;
  else m_previous = ViewState::NoDisc;
}

void CMainViewModel::SetArtist(const std::string& text) {
  if (text != m_fields.artist) m_modified = true;
  m_fields.artist = text;
}

void CMainViewModel::SetAlbum(const std::string& text) {
  if (text != m_fields.album) m_modified = true;
  m_fields.album = text;
}

void CMainViewModel::SetYear(const std::string& text) {
  if (text != m_fields.year) m_modified = true;
  m_fields.year = text;
}

void CMainViewModel::SetGenre(const std::string& text) {
  if (text != m_fields.genre) m_modified = true;
  m_fields.genre = text;
}

void CMainViewModel::SetTrackOffset(int offset) {
  // Clamped so the number fits the text buffer; 20000 becomes 9999. Only the track column is
  // rewritten.
  m_trackOffset = std::clamp(offset, -9999, 9999);
  RenumberRows();
}

void CMainViewModel::RenameRow(int row, const std::string& title) {
  if (row < 0 || row >= int(m_rows.size())) return;
  if (m_rows[size_t(row)].text[TrackRow::kName] != title) m_modified = true;
  m_rows[size_t(row)].text[TrackRow::kName] = title;
}

void CMainViewModel::SaveCDInfo() {
  if (!m_hasDisc) return;
  m_album.SetArtist(m_fields.artist);
  m_album.SetTitle(m_fields.album);
  m_album.SetYear(m_fields.year);
  m_album.SetGenre(m_fields.genre);
  // Row index i is used as the track-name index, so rows must stay in album order.
  for (size_t i = 0; i < m_rows.size(); ++i) m_album.SetTrackName(m_rows[i].text[TrackRow::kName], int(i));
  if (m_modified) {
    m_album.SaveCDInfo();
    m_modified = false;
  }
}

void CMainViewModel::TakeAlbumTexts(const CDInfo& filled) {
  // Texts for another disc, or when no disc is loaded, are ignored.
  if (!m_hasDisc || filled.GetDiscID() != m_album.GetDiscID()) return;
  ViewState state = m_state;
  int passing = m_passing;
  LoadDisc(filled);
  // LoadDisc would reset the state, so the saved state and nesting count are put back. With nested
  // states, m_previous is still left at Idle.
  m_state = state;
  m_passing = passing;
}

void CMainViewModel::SetCoverFile(const std::string& path) {
  if (!m_hasDisc || path == m_album.GetRelease().coverFile) return;
  m_album.SetCoverFile(path);
  m_modified = true;
}

void CMainViewModel::ApplyCase(int mode) {
  // The first save stores pending edits. Forcing m_modified afterwards makes the second save write
  // the changed case. Year and genre are not changed.
  SaveCDInfo();
  m_fields.artist = ApplyCaseMode(m_fields.artist, mode);
  m_fields.album = ApplyCaseMode(m_fields.album, mode);
  for (TrackRow& row : m_rows) row.text[TrackRow::kName] = ApplyCaseMode(row.text[TrackRow::kName], mode);
  m_modified = true;
  SaveCDInfo();
}

void CMainViewModel::BuildRows() {
  m_rows.clear();
  const int count = m_album.GetNumTracks();
  for (int i = 0; i < count; ++i) {
    TrackRow row;
    row.track = m_album.GetTrack(i);
    row.audio = m_album.IsAudioTrack(row.track);
    // Integer division to KiB comes first: 52,428,800 bytes gives 51,200 KiB, which is 50.00 MB.
    row.sizeMB = double(m_album.GetTrackSizeBytes(row.track) / 1024) / 1024.0;
    char size[32];
    std::snprintf(size, sizeof size, "%4.2f MB ", row.sizeMB);
    row.text = {m_album.GetTrackName(i), TrackNumberText(row.track, m_trackOffset),
                m_album.GetStartTime(row.track), m_album.GetTrackDuration(row.track), size, "-"};
    m_rows.push_back(std::move(row));
  }
  // Replaces the "-" placeholder with the recorded status of each track.
  RefreshStatusColumn();
}

void CMainViewModel::RenumberRows() {
  for (TrackRow& row : m_rows) row.text[TrackRow::kTrack] = TrackNumberText(row.track, m_trackOffset);
}

void CMainViewModel::RefreshStatusColumn() {
  if (!m_hasDisc) return;
  CRipStatusFile status;
  status.OpenFile(CRipStatusFile::PathFor(m_album.GetDiscID()));
  for (size_t i = 0; i < m_rows.size(); ++i) {
    int jitter = 0;
    // The status file numbers tracks from 1 by row position.
    CRipStatusFile::Status s = status.Query(int(i) + 1, &jitter);
    m_rows[i].text[TrackRow::kStatus] = CRipStatusFile::StatusColumnText(s, jitter);
  }
}

std::vector<int> CMainViewModel::AudioTracksOf(const std::vector<int>& rows) const {
  std::vector<int> tracks;
  for (int r : rows)
    if (r >= 0 && r < int(m_rows.size()) && m_rows[size_t(r)].audio) tracks.push_back(m_rows[size_t(r)].track);
  return tracks;
}

std::string CMainViewModel::ClipboardText() const {
  // CRLF lines: artist, album, a blank line, then number, name, start and length per row,
  // separated by tabs.
  std::string text = m_fields.artist + "\r\n" + m_fields.album + "\r\n\r\n";
  for (const TrackRow& r : m_rows)
    text += r.text[TrackRow::kTrack] + "\t" + r.text[TrackRow::kName] + "\t" + r.text[TrackRow::kStart] + "\t" +
            r.text[TrackRow::kLength] + "\r\n";
  return text;
}

std::string CMainViewModel::StatusLine(const std::vector<int>& selectedRows, long freeMB) const {
  double mb = 0;
  int count = 0;
  for (int r : selectedRows)
    if (r >= 0 && r < int(m_rows.size())) {
      mb += m_rows[size_t(r)].sizeMB;
      ++count;
    }
  // A negative free-space value, as FreeMegabytes returns on failure, is shown as 0. Invalid rows
  // add neither size nor count.
  return FormatString(3140, count, mb, int(freeMB < 0 ? 0 : freeMB));
}

std::string CMainViewModel::StatusDetails(const std::vector<int>& selectedRows) const {
  if (!m_hasDisc) return {};
  CRipStatusFile status;
  status.OpenFile(CRipStatusFile::PathFor(m_album.GetDiscID()));
  std::string text;
  for (int r : selectedRows)
    if (r >= 0 && r < int(m_rows.size()))
      if (std::string t = status.Text(r + 1); !t.empty()) text += t + "\r\n";
  // When the selected rows have no recorded status, the text falls back to every track of the
  // disc.
  if (text.empty())
    for (int track = 1; track <= m_album.GetNumTracks(); ++track)
      if (std::string t = status.Text(track); !t.empty()) text += t + "\r\n";
  return text;
}

void CMainViewModel::ClearStatus() {
  if (!m_hasDisc) return;
  CRipStatusFile status;
  status.OpenFile(CRipStatusFile::PathFor(m_album.GetDiscID()));
  status.Delete();
  RefreshStatusColumn();
}

ViewFacts CMainViewModel::Facts() const {
  ViewFacts f;
  f.state = m_state;
  f.hasTracks = m_hasDisc && m_album.GetNumTracks() > 0;
  f.winampDbSet = !Config().WinampDBPath.empty();
  f.defaultProfile = Config().ProfileName.empty() || Config().ProfileName == GetString(3203);
  return f;
}

long FreeMegabytes(const std::string& folder) {
  std::string dir = folder;
  // Walks up to the nearest existing folder. The search starts before the last character so a
  // trailing "/" is skipped: "/a/b/c/" becomes "/a/b/". A relative name without "/" ends empty and
  // gives -1.
  while (!dir.empty() && !plym::IsDirectory(dir)) {
    size_t slash = dir.find_last_of('/', dir.size() > 1 ? dir.size() - 2 : 0);
    dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
  }
  struct statvfs st {};
  if (dir.empty() || statvfs(dir.c_str(), &st) != 0) return -1;
  // Blocks available to unprivileged users times the fragment size, multiplied in 64-bit and
  // rounded down to whole MiB.
  return long((unsigned long long)st.f_bavail * st.f_frsize / (1024 * 1024));
}
