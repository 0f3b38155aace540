// CDPlayer.ini as a source and a store of album names, keyed by the volume ID. It lives in the
// program directory.
#include "core/AtomicFile.h"
#include "core/Paths.h"
#include "core/Trace.h"
#include "disc/CDInfo.h"
#include "disc/IniDocument.h"

std::string CDInfo::CDPlayerIniPath() { return plym::GetAppPath() + "/CDPlayer.ini"; }

bool CDInfo::ReadCDPlayerIni() {
  CIniDocument ini;
  ini.Load(CDPlayerIniPath());
  const std::string& section = m_strVolID;
  if (ini.GetValue(section, "artist", std::string()).empty()) return false;
  SetArtist(ini.GetValue(section, "artist", m_strArtist));
  SetTitle(ini.GetValue(section, "title", m_strTitle));
  SetYear(ini.GetValue(section, "year", m_strYear));
  SetGenre(ini.GetValue(section, "genre", m_strGenre));
  for (int i = 0; i < m_nNumtracks && i < kMaxTocSlots; ++i)
    SetTrackName(ini.GetValue(section, std::to_string(i), GetTrackName(i)), i);
  PLYM_TRACE0(TraceModule::CDInfo, "CDPlayer.ini entry [%s] found", section.c_str());
  return true;
}

bool CDInfo::SaveCDPlayerIni() {
  // Read, change and write under the file's lock: other discs' sections, other programs' keys and
  // whatever we do not understand stay as they are.
  CIniDocument ini;
  const std::string& section = m_strVolID;
  bool ok = ini.Update(CDPlayerIniPath(), [&](CIniDocument& doc) {
    doc.SetValue(section, "entryType", 1);
    doc.SetValue(section, "artist", m_strArtist);
    doc.SetValue(section, "title", m_strTitle);
    doc.SetValue(section, "numTracks", m_nNumtracks);
    for (int i = 0; i < m_nNumtracks && i < kMaxTocSlots; ++i) doc.SetValue(section, std::to_string(i), GetTrackName(i));
    doc.SetValue(section, "numplay", m_nNumtracks);
    doc.SetValue(section, "year", m_strYear);
    doc.SetValue(section, "genre", m_strGenre);
  });
  // An unreadable file is left alone rather than replaced by one holding only this disc.
  if (!ok) plym::ReportFileProblem(CDPlayerIniPath(), ini.LastError(), true);
  return ok;
}
