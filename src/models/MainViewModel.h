// The state behind the main window: the view state, the album record of the disc in the drive, the
// edited album fields, the rows of the track list and the rules that tie them together. The window
// shows what this holds and passes every edit back; everything here is tested without a window.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "disc/CDInfo.h"
#include "models/MainCommands.h"

// One row of the track list.
struct TrackRow {
  enum Column { kName = 0, kTrack, kStart, kLength, kSize, kStatus, kColumnCount };
  int track = 0;     // track number on the disc
  bool audio = true;
  double sizeMB = 0;  // the Size column's value
  std::array<std::string, kColumnCount> text;
};

// The album fields of the form, as the user edits them.
struct AlbumFields {
  std::string artist, album, year, genre;
};

class CMainViewModel {
 public:
  CMainViewModel() = default;

  // --- View state (the previous one is remembered while a job, playback or the settings run) ---
  ViewState State() const { return m_state; }
  void SetState(ViewState state) { m_state = state; }
  // Enters a passing state (job, playback, settings) and remembers the current one.
  void EnterState(ViewState state);
  // Back to the remembered state, unless the disc went meanwhile (then "no disc" stays).
  void RestoreState();

  // --- The disc ---
  // A newly read disc: the record becomes `info`, the rows are rebuilt, the fields filled, the
  // offset reset, and the state becomes "idle". Genres the table lacks are added to it.
  void LoadDisc(const CDInfo& info);
  // The disc went (or was ejected): the edited fields are stored first, then the record is reset
  // and the list emptied; the state becomes "no disc".
  void DiscRemoved();
  bool HasDisc() const { return m_hasDisc; }
  CDInfo& Album() { return m_album; }
  const CDInfo& Album() const { return m_album; }

  // --- Edits ---
  const AlbumFields& Fields() const { return m_fields; }
  void SetArtist(const std::string& text);
  void SetAlbum(const std::string& text);
  void SetYear(const std::string& text);
  void SetGenre(const std::string& text);
  int TrackOffset() const { return m_trackOffset; }
  // Clamps to -9999..9999 and renumbers the Track column.
  void SetTrackOffset(int offset);
  void RenameRow(int row, const std::string& title);
  bool IsModified() const { return m_modified; }

  // Copies the fields and the row titles into the album record and saves the record when it was
  // modified. Every command that reads or writes album data calls it first.
  void SaveCDInfo();
  // Takes album texts found by a lookup (a copy of the record that a worker filled).
  void TakeAlbumTexts(const CDInfo& filled);
  // Sets (or with "" removes) the album's front cover image; the album counts as modified.
  void SetCoverFile(const std::string& path);
  // Marks the album as changed, so that it is saved (a release taken from MusicBrainz).
  void MarkModified() { m_modified = m_hasDisc; }

  // Case and swap commands over artist, album and every title (modes of ApplyCaseMode).
  void ApplyCase(int mode);

  // --- Rows ---
  const std::vector<TrackRow>& Rows() const { return m_rows; }
  void RefreshStatusColumn();
  // Track numbers of the given rows that are audio tracks, in row order.
  std::vector<int> AudioTracksOf(const std::vector<int>& rows) const;

  // --- Texts ---
  // "Artist\r\nAlbum\r\n\r\n" then per row: track, tab, name, tab, start, tab, length, CR LF.
  std::string ClipboardText() const;
  // String 3140 for the selected rows and the free space of the output folder.
  std::string StatusLine(const std::vector<int>& selectedRows, long freeMB) const;
  // The ripping status records of the selected rows' tracks, or of every track when that is empty.
  std::string StatusDetails(const std::vector<int>& selectedRows) const;
  // Deletes the disc's status record and refreshes the column.
  void ClearStatus();

  // What the command rules need (the front end adds what only it knows).
  ViewFacts Facts() const;

 private:
  void BuildRows();
  void RenumberRows();

  ViewState m_state = ViewState::Starting;
  ViewState m_previous = ViewState::Idle;
  int m_passing = 0;  // nesting of EnterState
  bool m_hasDisc = false;
  CDInfo m_album;
  AlbumFields m_fields;
  int m_trackOffset = 0;
  bool m_modified = false;
  std::vector<TrackRow> m_rows;
};

// Megabytes free in the folder (or its nearest existing parent); -1 when unknown.
long FreeMegabytes(const std::string& folder);
