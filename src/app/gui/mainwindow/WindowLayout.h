// The main window comes back as the user left it: its edges in "RipperFrame" (FrameWndLeft, Top,
// Right, Bottom, and whether it was maximised), its toolbars and the track list's column widths in
// "MainFrmBarSettings", all in the settings file.
#pragma once

class CIniFile;
class QMainWindow;
class TrackList;

// Applies the stored layout (nothing when none is stored; a place off every screen is not used).
void RestoreWindowLayout(QMainWindow& window, TrackList& tracks, const CIniFile& ini);
// Stores the layout (when the window closes).
void StoreWindowLayout(const QMainWindow& window, const TrackList& tracks, CIniFile& ini);
