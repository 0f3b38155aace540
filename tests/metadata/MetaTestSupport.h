// Fixtures shared by the metadata tests: a private program directory with its own settings, and a
// scripted user interface that records what the services showed.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/Config.h"
#include "core/UserInterface.h"
#include "disc/GenreTable.h"
#include "support/TestSupport.h"

namespace plym::test {

class ScriptedUserInterface : public plym::IUserInterface {
 public:
  int matchChoice = 0;  // index answered to ChooseMatch (-1 = cancel)
  bool yesNo = true;

  void ShowMessage(const std::string& text, plym::MessageKind) override {
    std::lock_guard lock(m_mutex);
    messages.push_back(text);
  }
  bool AskYesNo(const std::string&) override { return yesNo; }
  // What AskEmailAddress does; unset: it cannot ask.
  std::function<int()> askEmail;
  int AskEmailAddress() override { return askEmail ? askEmail() : kEmailCannotAsk; }
  plym::OverwriteAnswer AskOverwrite(const std::string&) override { return plym::OverwriteAnswer::Yes; }
  int ChooseMatch(const std::string&, const std::vector<std::string>& choices) override {
    std::lock_guard lock(m_mutex);
    offered = choices;
    return matchChoice;
  }
  std::vector<std::string> Messages() {
    std::lock_guard lock(m_mutex);
    return messages;
  }

  std::vector<std::string> messages;
  std::vector<std::string> offered;

 private:
  std::mutex m_mutex;
};

// A fresh program directory, a fresh global configuration loaded from it, and a scripted UI.
class MetadataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_config = std::make_unique<CConfig>();
    SetConfigInstance(m_config.get());
    m_config->Load();
    ui = std::make_shared<ScriptedUserInterface>();
    m_previousUi = plym::SetUserInterface(ui);
    genres.AddBuiltIns();
    SetGenreTableInstance(&genres);
  }
  void TearDown() override {
    SetGenreTableInstance(nullptr);
    plym::SetUserInterface(m_previousUi);
    SetConfigInstance(nullptr);
  }
  CConfig& config() { return *m_config; }

  ScopedAppHome home;
  std::shared_ptr<ScriptedUserInterface> ui;
  CGenreTable genres;

 private:
  std::unique_ptr<CConfig> m_config;
  std::shared_ptr<plym::IUserInterface> m_previousUi;
};

}  // namespace plym::test

#include "disc/CDInfo.h"

namespace plym::test {

// An album record for a table of contents of audio tracks: their start sectors and the lead-out.
inline void SetAudioToc(CDInfo& info, const std::vector<uint32_t>& starts, uint32_t leadOut) {
  std::vector<DR_TocEntryData> toc;
  for (size_t k = 0; k < starts.size(); ++k) toc.push_back({starts[k], 0, uint8_t(k + 1), {0, 0}});
  toc.push_back({leadOut, 0, kTocLeadOut, {0, 0}});
  info.SetToc(toc);
  info.CalculateDiscID();
  info.Init();
}

}  // namespace plym::test

#include "metadata/LookupWorker.h"

namespace plym::test {

// Keeps every status text and the whole log of an operation.
class RecordingProgress : public ILookupProgress {
 public:
  void SetStatus(const std::string& text) override {
    std::lock_guard lock(m_mutex);
    statuses.push_back(text);
  }
  void AppendLog(const std::string& text) override {
    std::lock_guard lock(m_mutex);
    log += text;
  }
  std::vector<std::string> statuses;
  std::string log;

 private:
  std::mutex m_mutex;
};

}  // namespace plym::test

#include "metadata/cddb.h"

namespace plym::test {

// Sets the CDDB protocol level for a test (it outlives a CDdb object) and restores 6 afterwards.
class ScopedProtocolLevel {
 public:
  ScopedProtocolLevel(CConfig& config, int level) : m_config(config) { Set(level); }
  ~ScopedProtocolLevel() { Set(6); }

 private:
  void Set(int level) {
    m_config.Ini().SetValue("Debug", "CDDBProtoLevel", level);
    CDdb::RefreshProtocolLevel();
  }
  CConfig& m_config;
};

}  // namespace plym::test
