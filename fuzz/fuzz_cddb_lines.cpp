// Reply lines of a CDDB server: the match list offered to the user and the site list that goes
// into the settings. A site's host and path travel in later request lines and its description
// into the settings file, so whatever a line holds, an accepted site is plain and reads back from
// the settings exactly as it was parsed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/IniFile.h"
#include "metadata/LookupWorker.h"
#include "metadata/cddb.h"

namespace {

bool IsPlainWord(const std::string& word) {
  if (word.empty()) return false;
  for (unsigned char c : word)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

bool SameSite(const CDDBSite& a, const CDDBSite& b) {
  return a.Address == b.Address && a.Location == b.Location && a.Path == b.Path && a.Port == b.Port &&
         a.Protocol == b.Protocol && a.Editable == b.Editable;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Setup();
  const std::string text(reinterpret_cast<const char*>(data), size);
  CMatchList matches;
  CDDBSiteList sites;
  for (size_t start = 0; start <= text.size();) {
    size_t lf = text.find('\n', start);
    if (lf == std::string::npos) lf = text.size();
    std::string line = text.substr(start, lf - start);
    start = lf + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();

    matches.AddLine(plym::CleanText(line));
    CDDBSite site;
    if (!ParseCddbSiteLine(line, site)) continue;
    FUZZ_REQUIRE(IsPlainWord(site.Address) && IsPlainWord(site.Path));
    FUZZ_REQUIRE(site.Port >= 1 && site.Port <= 65535);
    FUZZ_REQUIRE(plym::IsCleanText(site.Location));
    sites.Add(site);
  }
  for (const CddbMatch& m : matches.Matches())
    FUZZ_REQUIRE(plym::IsCleanText(m.category) && plym::IsCleanText(m.discId) && plym::IsCleanText(m.title));
  FUZZ_REQUIRE(matches.Matches().size() <= CMatchList::kMaxMatches);

  if (sites.GetCount() == 0) return 0;
  const std::string path = fuzz::ProgramFolder() + "/sites.ini";
  std::remove(path.c_str());
  {
    CIniFile ini(path);
    sites.SaveSites(ini);
    FUZZ_REQUIRE(ini.Flush());
  }
  CDDBSiteList back;
  back.LoadSites(CIniFile(path));
  FUZZ_REQUIRE(back.GetCount() == sites.GetCount());
  for (int i = 0; i < sites.GetCount(); ++i) FUZZ_REQUIRE(SameSite(sites.Get(i), back.Get(i)));
  return 0;
}
