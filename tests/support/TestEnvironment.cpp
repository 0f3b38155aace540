// Every test process runs on folders of its own: HOME and the XDG folders point into a fresh
// temporary folder, removed when the process ends. A test that runs the programs without --home
// (or starts one that does) then writes there and never into the real home folder. Linked into
// every test executable as an object, so it runs before main().
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class TestFolders {
 public:
  TestFolders() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/plym-test-home-XXXXXX";
    if (!mkdtemp(tmpl.data())) std::abort();
    m_root = tmpl;
    setenv("HOME", m_root.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) unsetenv(name);
    unsetenv("PLYM_HOME");
  }
  ~TestFolders() {
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
  }

 private:
  std::string m_root;
};

const TestFolders g_testFolders;

}  // namespace
