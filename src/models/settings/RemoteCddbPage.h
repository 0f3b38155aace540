// The "Remote CDDB" settings page: the CDDB sites (edit, add, reset, fetch from the server), the
// contact address, the time-out, the proxy; and its "Submit Options" dialog.
#pragma once
#include <memory>

#include "core/Config.h"
#include "models/settings/PageModel.h"

namespace plym::settings {

enum RemoteCddbControl {
  kSiteList = 1097,
  kSiteLocation = 1122,
  kSiteAddress = 1157,
  kSitePath = 1158,
  kSitePort = 1121,
  kSiteProtocol = 1156,
  kAddSite = 1160,
  kResetSites = 1161,
  kQuerySites = 1162,
  kSubmitOptions = 1163,
  kEmailAddress = 1112,
  kTimeOut = 1060,
  kUseProxy = 1054,
  kProxyAddress = 1055,
  kProxyPort = 1056,
  kUseAuthentication = 1057,
  kProxyUser = 1059,
  kProxyPassword = 1058,
  kAutoConnect = 1085,
};

// One line of the site list: address, protocol, port and location.
std::string SiteLine(const CDDBSite& site);

// "freedb Submission options": where and how album entries are submitted.
class CSubmitOptionsModel : public CPageModel {
 public:
  static constexpr int kDialog = 164;
  enum Control { kSubmitEmail = 1201, kSmtpServer = 1202, kHttpAddress = 1203, kViaEmail = 1204, kViaHttp = 1205 };
  CSubmitOptionsModel();
  void Store() override;
};

class CRemoteCddbPageModel : public CPageModel {
 public:
  static constexpr int kDialog = 1539;
  CRemoteCddbPageModel();
  void Store() override;
  // Selects entry 0 as a selection change would.
  void Defaults() override;
  // The site query started by "Query Sites" has ended.
  void SiteQueryDone(bool ok);
  int CurrentSite() const { return m_current; }
  const CDDBSiteList& Sites() const { return m_sites; }

 protected:
  void OnChanged(int id) override;
  PageAction OnClicked(int id) override;

 private:
  void FillList();
  void ShowSite(int index);
  CDDBSite SiteFromFields() const;
  void ApplyProxyRule();

  CDDBSiteList m_sites;
  int m_current = 0;
  std::unique_ptr<CSubmitOptionsModel> m_submitOptions;
};

}  // namespace plym::settings
