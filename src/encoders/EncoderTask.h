// What an encoder needs to know about the track it encodes: the album fields for the comments
// some formats carry, and the file names. The pipeline's track task derives from this record, so
// a job hands its task to InitEncoder as it is.
#pragma once
#include <string>

struct CEncoderTask {
  std::string m_strFile;       // the track's current file (for a CD job the final output path)
  std::string m_strTrackName;  // title
  std::string m_strArtist;
  std::string m_strAlbum;
  std::string m_strYear;
  std::string m_strGenre;
  int m_nTrackNumber = 0;
  int m_nTotalTracks = 0;
  int m_nTrackOffset = 0;
  std::string m_strTocText;    // the disc's TOC text (Music CD identifier frame, WM/MCDI)
  std::string m_strOutputDir;  // with a trailing '/'
  std::string m_strOutFile;    // the file the encoder writes; set by InitEncoder
};
