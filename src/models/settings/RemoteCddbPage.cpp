/*
 * Builds the Remote CDDB page and its Submit Options dialog from the global configuration. The
 * page edits its own copy of the site list, m_sites, and m_current is the site shown in the site
 * fields. Changing the selection, Add Site and Query Sites all call Store() first, which writes
 * the shown fields into that site and copies the list and every other field into the
 * configuration. Editing a site field only rewrites that site's list line, and the proxy checks
 * enable or disable the proxy fields.
 */
#include "models/settings/RemoteCddbPage.h"

#include <algorithm>
#include <cstdio>

#include "core/Language.h"

namespace plym::settings {

// Example: address "freedb.org", protocol 1, port 80, location "Random" gives "freedb.org http  80
// (Random)". Any protocol other than 1 is shown as cddbp.
std::string SiteLine(const CDDBSite& site) {
  char port[24];
  std::snprintf(port, sizeof port, " %d ", site.Port);
  return site.Address + (site.Protocol == 1 ? " http " : " cddbp ") + port + " (" + site.Location + ")";
}

// ---- Submission options ----

CSubmitOptionsModel::CSubmitOptionsModel() : CPageModel(kDialog, "freedb Submission options") {
  const CConfig& c = Config();
  Add(TextField(kSubmitEmail, "Submission e-mail address", "submit-email")).text = c.CDDBESubmitAddr;
  Add(TextField(kSmtpServer, "SMTP server address", "smtp-server")).text = c.CDDBESubmitServer;
  Add(TextField(kHttpAddress, "Submission HTTP address (excluding path)", "submit-http")).text = c.CDDBHSubmitAddr;
  // Both radios are in group 1. E-mail is set only when CDDBSubmitVia is 0, so Store() later turns
  // any other value into 1.
  Add(RadioField(kViaEmail, "E-mail", 1)).value = c.CDDBSubmitVia == 0;
  Add(RadioField(kViaHttp, "Via HTTP", 1, "submit-via-http")).value = c.CDDBSubmitVia != 0;
}

void CSubmitOptionsModel::Store() {
  CConfig& c = Config();
  c.CDDBESubmitAddr = Text(kSubmitEmail);
  c.CDDBESubmitServer = Text(kSmtpServer);
  c.CDDBHSubmitAddr = Text(kHttpAddress);
  c.CDDBSubmitVia = Value(kViaEmail) ? 0 : 1;
}

// ---- Remote CDDB page ----

CRemoteCddbPageModel::CRemoteCddbPageModel() : CPageModel(kDialog, GetString(3213)) {
  const CConfig& c = Config();
  m_sites = c.Sites();
  Add(GroupField(1701, "CDDB server"));
  // The list field has no key, so plym-cli does not offer it.
  Field& list = Add(Field{});
  list.id = kSiteList;
  list.kind = FieldKind::List;
  list.label = "Remote Server";
  Add(TextField(kSiteLocation, "Location"));
  Add(TextField(kSiteAddress, "Address"));
  Add(TextField(kSitePath, "Path"));
  Field& port = Add(NumberField(kSitePort, "Port", 1, 65535));
  port.validMin = 1;
  port.validMax = 65535;
  Add(ComboField(kSiteProtocol, "Protocol", {"CDDB (default port 888 or 8880)", "HTTP (default port 80)"}));
  Add(ButtonField(kAddSite, "Add Site"));
  Add(ButtonField(kResetSites, "Reset All")).joinRow = true;
  Add(ButtonField(kQuerySites, "Query Sites")).joinRow = true;
  Add(GroupField(1702, "Contact", 1));
  Add(TextField(kEmailAddress, "Your E-mail address", "email")).text = c.CDDDEmailAddress;
  Field& timeout = Add(NumberField(kTimeOut, "Timeout (seconds)", 1, 3600, "timeout"));
  timeout.value = c.CDBBTimeOut;
  timeout.validMin = 1;
  timeout.validMax = 3600;
  Add(CheckField(kAutoConnect, "Auto connect to remote CDDB", "auto-connect")).value = c.CDBBAutoConnect != 0;
  Add(ButtonField(kSubmitOptions, "Submit Options"));
  Add(GroupField(1703, "Proxy", 1));
  Add(CheckField(kUseProxy, "Use Proxy", "use-proxy")).value = c.CDBBUseProxy != 0;
  Add(TextField(kProxyAddress, "Proxy", "proxy")).text = c.CDDDProxyAddress;
  Field& proxyPort = Add(NumberField(kProxyPort, "Proxy Port", 1, 65535, "proxy-port"));
  proxyPort.value = c.CDBBProxyPort;
  proxyPort.validMin = 1;
  proxyPort.validMax = 65535;
  Add(CheckField(kUseAuthentication, "Authentication", "proxy-authentication")).value = c.CDBBUseAuthentication != 0;
  Add(TextField(kProxyUser, "User name", "proxy-user")).text = c.ProxyUserName;
  // The password is a text field turned into a masked one, and it has no key.
  Field& password = Add(TextField(kProxyPassword, "Password"));
  password.kind = FieldKind::Password;
  password.text = c.GetProxyPassword();

  // The active site is clamped into range, e.g. active 7 with 3 sites gives 2. With no sites
  // m_current becomes 0, which ShowSite treats as no selection.
  m_current = m_sites.GetCount() ? std::clamp(m_sites.GetActive(), 0, m_sites.GetCount() - 1) : 0;
  FillList();
  ShowSite(m_current);
  ApplyProxyRule();
}

void CRemoteCddbPageModel::FillList() {
  std::vector<std::string> lines;
  for (int i = 0; i < m_sites.GetCount(); ++i) lines.push_back(SiteLine(m_sites.Get(i)));
  SetItems(kSiteList, lines);
}

// An index out of range shows empty fields, sets the list to -1 and disables the site fields. A
// site that is not Editable is shown but cannot be edited.
void CRemoteCddbPageModel::ShowSite(int index) {
  const bool valid = index >= 0 && index < m_sites.GetCount();
  const CDDBSite site = valid ? m_sites.Get(index) : CDDBSite{};
  F(kSiteList).value = valid ? index : -1;
  F(kSiteAddress).text = site.Address;
  F(kSiteLocation).text = site.Location;
  F(kSitePath).text = site.Path;
  F(kSitePort).value = site.Port;
  F(kSiteProtocol).value = site.Protocol == 1 ? 1 : 0;
  for (int id : {kSiteAddress, kSiteLocation, kSitePath, kSitePort, kSiteProtocol}) Enable(id, valid && site.Editable);
}

CDDBSite CRemoteCddbPageModel::SiteFromFields() const {
  // Starts from the stored site, so its members that the page does not show, such as Editable,
  // keep their values.
  CDDBSite s = m_current < m_sites.GetCount() ? m_sites.Get(m_current) : CDDBSite{};
  s.Address = Text(kSiteAddress);
  s.Location = Text(kSiteLocation);
  s.Path = Text(kSitePath);
  s.Port = Value(kSitePort);
  s.Protocol = Value(kSiteProtocol) == 1 ? 1 : 0;
  return s;
}

void CRemoteCddbPageModel::ApplyProxyRule() {
  const bool proxy = Value(kUseProxy) != 0;
  Enable(kProxyAddress, proxy);
  Enable(kProxyPort, proxy);
  Enable(kProxyUser, proxy && Value(kUseAuthentication));
  Enable(kProxyPassword, proxy && Value(kUseAuthentication));
}

void CRemoteCddbPageModel::OnChanged(int id) {
  switch (id) {
    case kSiteAddress:
    case kSiteLocation:
    case kSitePath:
    case kSitePort:
    case kSiteProtocol:
      // Only the current site's list line and its selection change here; m_sites itself changes
      // only in Store().
      if (m_current < m_sites.GetCount()) {
        std::vector<std::string> lines = Find(kSiteList)->items;
        lines[size_t(m_current)] = SiteLine(SiteFromFields());
        SetItems(kSiteList, lines);
        F(kSiteList).value = m_current;
      }
      break;
    case kSiteList:
      // Store() runs before m_current changes, so the edits of the site being left go into
      // m_sites, and into the configuration, before the chosen site fills the fields.
      if (Value(kSiteList) >= 0 && Value(kSiteList) != m_current) {
        const int chosen = Value(kSiteList);
        Store();
        m_current = chosen;
        ShowSite(m_current);
      }
      break;
    case kUseProxy:
    case kUseAuthentication:
      ApplyProxyRule();
      break;
    default:
      break;
  }
}

PageAction CRemoteCddbPageModel::OnClicked(int id) {
  switch (id) {
    case kAddSite: {
      // The shown site is stored first. The new entry is entry 0 of a list holding only the local
      // server; it is appended and becomes the current site.
      Store();
      CDDBSiteList local;
      local.AddLocalServer();
      m_sites.Add(local.Get(0));
      m_current = m_sites.GetCount() - 1;
      FillList();
      ShowSite(m_current);
      return {};
    }
    case kResetSites:
      // There is no Store() here, so the shown site's edits are dropped with the old list. The
      // configuration keeps its sites until the next Store().
      m_sites.ResetAll();
      m_current = 0;
      FillList();
      ShowSite(0);
      return {};
    case kQuerySites:
      // The configuration holds the page's current values before the front end starts the query.
      Store();
      return PageAction::Of(PageAction::Kind::SiteQuery);
    case kSubmitOptions: {
      // A new dialog is made for each click. Keeping it in m_submitOptions keeps the pointer
      // handed out valid until the next click or until the page is destroyed.
      m_submitOptions = std::make_unique<CSubmitOptionsModel>();
      m_submitOptions->Create();
      return PageAction::SubDialog(m_submitOptions.get());
    }
    default:
      return {};
  }
}

void CRemoteCddbPageModel::SiteQueryDone(bool ok) {
  // The query may have asked for the e-mail address and stored it: the field shows it, so the
  // page's next store keeps it.
  if (Text(kEmailAddress).empty()) F(kEmailAddress).text = Config().CDDDEmailAddress;
  if (!ok) return;
  // After a successful query the configuration's list replaces the page's copy, and site 0 becomes
  // active in both.
  m_sites = Config().Sites();
  m_sites.SetActive(0);
  Config().Sites().SetActive(0);
  m_current = 0;
  FillList();
  ShowSite(0);
}

void CRemoteCddbPageModel::Store() {
  CConfig& c = Config();
  // With m_current out of range (an empty list) no site is written, but the list is still copied.
  if (m_current >= 0 && m_current < m_sites.GetCount()) {
    m_sites.Replace(m_current, SiteFromFields());
    m_sites.SetActive(m_current);
  }
  c.Sites() = m_sites;
  c.CDDDEmailAddress = Text(kEmailAddress);
  c.CDBBTimeOut = Value(kTimeOut);
  c.CDBBUseProxy = Value(kUseProxy);
  c.CDDDProxyAddress = Text(kProxyAddress);
  c.CDBBProxyPort = Value(kProxyPort);
  c.CDBBUseAuthentication = Value(kUseAuthentication);
  c.ProxyUserName = Text(kProxyUser);
  c.SetProxyPassword(Text(kProxyPassword));
  c.CDBBAutoConnect = Value(kAutoConnect);
}

void CRemoteCddbPageModel::Defaults() {
  // With no sites nothing changes. Otherwise selecting entry 0 runs the selection rule, which
  // stores and switches only if another site was current. Fields outside the site list keep their
  // values.
  if (m_sites.GetCount() == 0) return;
  F(kSiteList).value = 0;
  OnChanged(kSiteList);
}

}  // namespace plym::settings
