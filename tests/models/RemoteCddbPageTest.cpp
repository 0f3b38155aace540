// The Remote CDDB page: the site list lines, editing an editable site in place, Add Site, Reset All,
// selection changes, the site query's result, the proxy fields' enabling, and the submit options.
#include "models/SettingsTestSupport.h"
#include "models/settings/RemoteCddbPage.h"

using namespace plym::settings;

namespace plym::test {
namespace {

// The fixture shares its name with the page. env supplies the settings that the page reads and
// that Store writes.
class RemoteCddbPage : public ::testing::Test {
 protected:
  DiscTestEnvironment env;
  CConfig& config = env.config();
};

TEST_F(RemoteCddbPage, ListsEverySiteAndEditsOnlyEditableOnes) {
  CRemoteCddbPageModel page;
  // Two built-in sites. Each line is the address, the protocol and the port, with the location in
  // brackets.
  ASSERT_EQ(page.Find(kSiteList)->items.size(), 2u);
  EXPECT_EQ(page.Find(kSiteList)->items[0], "gnudb.gnudb.org http  80  (freedb, Random freedb server)");
  EXPECT_FALSE(page.SetValue(kSitePort, 8880));  // built-in sites are not editable
  EXPECT_FALSE(page.Find(kSiteAddress)->enabled);

  // Add Site appends a site at localhost, port 80, and makes it current and selected, which
  // enables its fields for editing.
  page.Click(kAddSite);
  EXPECT_EQ(page.CurrentSite(), 2);
  EXPECT_EQ(page.Value(kSiteList), 2);
  EXPECT_EQ(page.Text(kSiteAddress), "localhost");
  EXPECT_EQ(page.Value(kSitePort), 80);
  ASSERT_TRUE(page.SetValue(kSitePort, 8880));
  EXPECT_EQ(page.Find(kSiteList)->items[2], "localhost http  8880  (localserver)");
  // Protocol 0 shows as cddbp. The site's line is rebuilt after every accepted edit.
  ASSERT_TRUE(page.SetValue(kSiteProtocol, 0));
  ASSERT_TRUE(page.SetText(kSiteLocation, "here"));
  EXPECT_EQ(page.Find(kSiteList)->items[2], "localhost cddbp  8880  (here)");
  EXPECT_EQ(page.Value(kSiteList), 2);

  // Choosing another site stores the edits into the one that was current.
  page.SetValue(kSiteList, 0);
  EXPECT_EQ(page.CurrentSite(), 0);
  EXPECT_EQ(config.Sites().Get(2).Port, 8880);
  EXPECT_EQ(config.Sites().Get(2).Location, "here");
  page.SetValue(kSiteList, 2);
  EXPECT_EQ(page.Text(kSiteLocation), "here");
  // Store makes the current site the active one in the settings.
  page.Store();
  EXPECT_EQ(config.Sites().GetActive(), 2);

  // Reset All drops the added site and selects site 0 again. Store then leaves two sites in the
  // settings, with site 0 active.
  page.Click(kResetSites);
  EXPECT_EQ(page.Find(kSiteList)->items.size(), 2u);
  EXPECT_EQ(page.CurrentSite(), 0);
  page.Store();
  EXPECT_EQ(config.Sites().GetCount(), 2);
  EXPECT_EQ(config.Sites().GetActive(), 0);
}

TEST_F(RemoteCddbPage, QuerySitesStoresFirstAndTakesTheNewListOnSuccess) {
  CRemoteCddbPageModel page;
  // Clicking Query Sites stores the page first, so the typed address is already in the settings
  // when the action is returned.
  page.SetText(kEmailAddress, "me@example.org");
  EXPECT_EQ(page.Click(kQuerySites).kind, PageAction::Kind::SiteQuery);
  EXPECT_EQ(config.CDDDEmailAddress, "me@example.org");
  // What a successful query leaves in the settings.
  config.Sites().Add({"mirror.example.org", "Mirror", "/~cddb/cddb.cgi", 80, 1, 0});
  config.Sites().SetActive(2);
  // On failure the list stays at two entries. On success it is reread with three, and site 0
  // becomes current and active even though the settings had named site 2.
  page.SiteQueryDone(false);
  EXPECT_EQ(page.Find(kSiteList)->items.size(), 2u);
  page.SiteQueryDone(true);
  EXPECT_EQ(page.Find(kSiteList)->items.size(), 3u);
  EXPECT_EQ(page.CurrentSite(), 0);
  EXPECT_EQ(config.Sites().GetActive(), 0);
}

TEST_F(RemoteCddbPage, ProxyFieldsFollowUseProxyAndAuthentication) {
  struct Case {
    bool proxy, authentication;
    bool addressEnabled, userEnabled;
  } cases[] = {{false, false, false, false}, {false, true, false, false}, {true, false, true, false},
               {true, true, true, true}};
  for (const Case& c : cases) {
    // The trace value, from 0 to 3, packs the case's two flags, so a failure names its case.
    SCOPED_TRACE(c.proxy * 2 + c.authentication);
    CRemoteCddbPageModel page;
    page.SetValue(kUseProxy, c.proxy);
    page.SetValue(kUseAuthentication, c.authentication);
    // Address and port follow Use Proxy alone, while user and password need both flags set.
    EXPECT_EQ(page.Find(kProxyAddress)->enabled, c.addressEnabled);
    EXPECT_EQ(page.Find(kProxyPort)->enabled, c.addressEnabled);
    EXPECT_EQ(page.Find(kProxyUser)->enabled, c.userEnabled);
    EXPECT_EQ(page.Find(kProxyPassword)->enabled, c.userEnabled);
  }
}

TEST_F(RemoteCddbPage, ContactProxyAndSubmissionValuesAreStored) {
  CRemoteCddbPageModel page;
  page.SetValue(kUseProxy, 1);
  page.SetValue(kUseAuthentication, 1);
  page.SetText(kProxyAddress, "proxy.example.org");
  page.SetValue(kProxyPort, 3128);
  page.SetText(kProxyUser, "user");
  page.SetText(kProxyPassword, "secret");
  // A time-out of 0 fails validation and Validate names that field; 45 passes, and Validate then
  // returns nothing.
  page.SetValue(kTimeOut, 0);
  ASSERT_TRUE(page.Validate());
  EXPECT_EQ(page.Validate()->field, kTimeOut);
  page.SetValue(kTimeOut, 45);
  EXPECT_FALSE(page.Validate());
  page.Store();
  EXPECT_EQ(config.CDDDProxyAddress, "proxy.example.org");
  EXPECT_EQ(config.CDBBProxyPort, 3128);
  EXPECT_EQ(config.ProxyUserName, "user");
  EXPECT_EQ(config.GetProxyPassword(), "secret");
  EXPECT_EQ(config.CDBBTimeOut, 45);

  // Submit Options returns a sub-dialog model whose Store writes to the settings. Choosing e-mail
  // stores CDDBSubmitVia as 0.
  PageAction action = page.Click(kSubmitOptions);
  ASSERT_EQ(action.kind, PageAction::Kind::SubDialog);
  action.dialog->SetValue(CSubmitOptionsModel::kViaEmail, 1);
  action.dialog->SetText(CSubmitOptionsModel::kSmtpServer, "smtp.example.org");
  action.dialog->Store();
  EXPECT_EQ(config.CDDBSubmitVia, 0);
  EXPECT_EQ(config.CDDBESubmitServer, "smtp.example.org");
}

}  // namespace
}  // namespace plym::test
