// The settings sheet: six tabs drawn from the sheet's page models, each page built the first time
// its tab is shown. OK checks and stores the shown pages and saves the settings file; Cancel leaves
// the configuration, the drive records and the file as they were. Opened by "Settings" (on the
// Encoder tab) and "Configure CD Settings" (on the CD Drive tab).
#pragma once
#include <QDialog>

#include <array>
#include <memory>

#include "models/settings/ConfigSheet.h"

class PageView;
class QStackedWidget;
class QGroupBox;
class QTabWidget;

class SettingsSheet : public QDialog {
  Q_OBJECT
 public:
  SettingsSheet(int startPage, QWidget* parent);
  ~SettingsSheet() override;

  plym::settings::CConfigSheetModel& Model() { return *m_model; }
  QTabWidget* Tabs() const { return m_tabs; }
  // The view of a page (built when its tab is first shown), or null.
  PageView* View(int page) const { return m_views[size_t(page)]; }
  // The view of the encoder's own page shown inside the Encoder tab, or null.
  PageView* EncoderView() const;

 public slots:
  void accept() override;
  void reject() override;

 private:
  void ShowPage(int index);
  QWidget* BuildEncoderTab(PageView* view);
  void ShowEncoderPage();
  void OnAction(PageView& view, const plym::settings::PageAction& action);
  void RunSubDialog(PageView& view, plym::settings::CPageModel& dialog);
  void RunAutoDetect(PageView& view);
  void RunDetectOffset(PageView& view);
  void RunSiteQuery(PageView& view);

  std::unique_ptr<plym::settings::CConfigSheetModel> m_model;
  QTabWidget* m_tabs;
  std::array<PageView*, plym::settings::kSheetPageCount> m_views{};
  QGroupBox* m_encoderBox = nullptr;
  QStackedWidget* m_encoderStack = nullptr;
  std::vector<PageView*> m_encoderViews;  // per entry of the encoder list, built when first shown
};
