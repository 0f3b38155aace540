// CDPlayer.ini as a source and a store of album names, keyed by the volume ID. It lives in the
// program directory.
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

void CDInfo::SaveCDPlayerIni() {
  CIniDocument ini;
  const std::string path = CDPlayerIniPath();
  if (!ini.Load(path)) {
    // An unreadable file is left alone rather than replaced by one holding only this disc.
    PLYM_TRACE0(TraceModule::CDInfo, "CDPlayer.ini cannot be read, not saved");
    return;
  }
  const std::string& section = m_strVolID;
  ini.SetValue(section, "entryType", 1);
  ini.SetValue(section, "artist", m_strArtist);
  ini.SetValue(section, "title", m_strTitle);
  ini.SetValue(section, "numTracks", m_nNumtracks);
  for (int i = 0; i < m_nNumtracks && i < kMaxTocSlots; ++i)
    ini.SetValue(section, std::to_string(i), GetTrackName(i));
  ini.SetValue(section, "numplay", m_nNumtracks);
  ini.SetValue(section, "year", m_strYear);
  ini.SetValue(section, "genre", m_strGenre);
  if (!ini.Save(path)) PLYM_TRACE0(TraceModule::CDInfo, "CDPlayer.ini could not be written");
}
