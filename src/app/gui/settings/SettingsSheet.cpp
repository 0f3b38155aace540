/*
 * Shows the settings sheet: one tab per page of a CConfigSheetModel, built when the tab is first
 * shown. The encoder tab also holds a stack of encoder pages that follows the chosen encoder. Page
 * buttons come back as PageActions to OnAction, which runs the message, sub-dialog,
 * auto-detection, offset detection or site query, then syncs the page again. OK asks the model to
 * store every page and Cancel asks it to undo. OpenSettingsSheet runs the sheet inside the
 * window's Settings state.
 */
#include "app/gui/settings/SettingsSheet.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/gui/dialogs/CDdbDlg.h"
#include "app/gui/mainwindow/GuiCommands.h"
#include "app/gui/settings/AutoDetectDlg.h"
#include "app/gui/settings/ReadOffsetDlg.h"
#include "app/gui/settings/PageDialog.h"
#include "app/gui/settings/PageView.h"
#include "app/gui/widgets/Translate.h"
#include "core/Config.h"
#include "disc/CDInfo.h"
#include "disc/DreloLibrary.h"
#include "metadata/cddb.h"
#include "models/settings/CDDrivePage.h"
#include "models/settings/EncoderPage.h"
#include "models/settings/RemoteCddbPage.h"

using namespace plym::settings;

namespace {

constexpr int kTabsId = 12320;  // the sheet's tab control

// A page in a scroll area, so that a long page stays usable on a small screen.
QWidget* Scrollable(QWidget* page) {
  auto* area = new QScrollArea;
  area->setWidget(page);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  return area;
}

}  // namespace

SettingsSheet::SettingsSheet(int startPage, QWidget* parent)
    : QDialog(parent), m_model(std::make_unique<CConfigSheetModel>(startPage, DreloLib())) {
  setWindowTitle(Q(m_model->Caption()));
  m_tabs = WithId(new QTabWidget, kTabsId);
  // Empty placeholders keep the tab indices equal to the page indices from the start.
  for (int i = 0; i < kSheetPageCount; ++i) m_tabs->addTab(new QWidget, Q(m_model->Page(i).Title()));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  WithId(buttons->button(QDialogButtonBox::Ok), 1);
  WithId(buttons->button(QDialogButtonBox::Cancel), 2);
  connect(buttons, &QDialogButtonBox::accepted, this, &SettingsSheet::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &SettingsSheet::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_tabs);
  layout->addWidget(buttons);

  // The start page is built before currentChanged is connected; every other tab is built when it
  // is first selected.
  ShowPage(m_model->StartPage());
  m_tabs->setCurrentIndex(m_model->StartPage());
  connect(m_tabs, &QTabWidget::currentChanged, this, &SettingsSheet::ShowPage);
  resize(760, 600);
}

SettingsSheet::~SettingsSheet() = default;

void SettingsSheet::ShowPage(int index) {
  // Ignores an index out of range or a page that is already built, so each page gets exactly one
  // view.
  if (index < 0 || index >= kSheetPageCount || m_views[size_t(index)]) return;
  auto* view = new PageView(m_model->Show(index));
  view->Sync();  // Create() may have translated or read more
  m_tabs->setTabText(index, Q(view->Model().Title()));
  view->SetActionHandler([this](PageView& v, const PageAction& a) { OnAction(v, a); });
  m_views[size_t(index)] = view;
  QWidget* content = index == kEncoderPage ? BuildEncoderTab(view) : view;
  // Removing and inserting a tab moves the current tab. Signals are blocked so currentChanged does
  // not call ShowPage during the swap, and the tab that was current is restored afterwards.
  const QSignalBlocker block(m_tabs);
  const int current = m_tabs->currentIndex();
  QWidget* placeholder = m_tabs->widget(index);
  m_tabs->removeTab(index);
  delete placeholder;
  m_tabs->insertTab(index, Scrollable(content), Q(view->Model().Title()));
  m_tabs->setCurrentIndex(current);
}

QWidget* SettingsSheet::BuildEncoderTab(PageView* view) {
  auto* tab = new QWidget;
  auto* layout = new QVBoxLayout(tab);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view);
  m_encoderBox = new QGroupBox;
  m_encoderStack = new QStackedWidget;
  auto* boxLayout = new QVBoxLayout(m_encoderBox);
  boxLayout->addWidget(m_encoderStack);
  layout->addWidget(m_encoderBox, 1);
  // One slot per encoder; each view is created the first time its encoder is shown.
  m_encoderViews.assign(size_t(m_model->Encoder().EncoderCount()), nullptr);
  // Any edit on the encoder page may change the chosen encoder, so the lower box is updated after
  // every edit.
  connect(view, &PageView::Edited, this, [this] { ShowEncoderPage(); });
  ShowEncoderPage();
  return tab;
}

void SettingsSheet::ShowEncoderPage() {
  CEncoderPageModel& page = m_model->Encoder();
  CEncoderSettingsPage* current = page.CurrentPage();
  m_encoderBox->setVisible(current != nullptr);
  if (!current) return;
  // Finds the index of the current page by comparing addresses. If it is not found, only the box's
  // visibility changes.
  int index = 0;
  while (index < page.EncoderCount() && &page.PageAt(index) != current) ++index;
  if (index >= page.EncoderCount()) return;
  PageView*& view = m_encoderViews[size_t(index)];
  if (!view) {
    view = new PageView(*current);
    view->SetActionHandler([this](PageView& v, const PageAction& a) { OnAction(v, a); });
    m_encoderStack->addWidget(view);
  }
  view->Sync();  // "Plym Defaults" may have changed it
  // A locked encoder page is still shown, but it cannot be edited.
  view->setEnabled(!current->Locked());
  m_encoderStack->setCurrentWidget(view);
  m_encoderBox->setTitle(Q(page.EncoderAt(index).GetEncoderName()));
}

PageView* SettingsSheet::EncoderView() const {
  // Null until the encoder tab has been built.
  return m_encoderStack ? qobject_cast<PageView*>(m_encoderStack->currentWidget()) : nullptr;
}

void SettingsSheet::OnAction(PageView& view, const PageAction& action) {
  switch (action.kind) {
    case PageAction::Kind::None: break;
    case PageAction::Kind::Message: QMessageBox::information(this, Q(action.title), Q(action.text)); break;
    case PageAction::Kind::SubDialog:
      if (action.dialog) RunSubDialog(view, *action.dialog);
      break;
    case PageAction::Kind::AutoDetect: RunAutoDetect(view); break;
    case PageAction::Kind::SiteQuery: RunSiteQuery(view); break;
    case PageAction::Kind::DetectOffset: RunDetectOffset(view); break;
  }
}

void SettingsSheet::RunSubDialog(PageView& view, CPageModel& model) {
  // The sub-dialog stores its own fields on OK. Only then is the parent page's model refreshed and
  // its view synced.
  if (!RunPageDialog(this, model, [this](PageView& v, const PageAction& a) { OnAction(v, a); })) return;
  view.Model().Refresh();
  view.Sync();
}

void SettingsSheet::RunAutoDetect(PageView& view) {
  // The question defaults to No, so the probe runs only when the user answers Yes.
  if (QMessageBox::question(this, windowTitle(), Str(3181), QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
      QMessageBox::Yes)
    return;
  bool ok = false;
  std::optional<int> offset;
  {
    AutoDetectDlg dialog(DreloLib(), this);
    ok = dialog.exec() == QDialog::Accepted;
    offset = dialog.DetectedOffset();
  }
  m_model->CDDrive().AutoDetectDone(ok);
  // An offset found inside the dialog is applied whether or not the dialog was accepted.
  if (offset) m_model->CDDrive().OffsetDetected(*offset);
  view.Sync();
}

void SettingsSheet::RunDetectOffset(PageView& view) {
  // The drive reads with the settings the page shows.
  m_model->CDDrive().Store();
  ReadOffsetDlg dialog(DreloLib(), this);
  // Cancel, or OK without a chosen offset, leaves the page unchanged.
  if (dialog.exec() != QDialog::Accepted || !dialog.Chosen()) return;
  m_model->CDDrive().OffsetDetected(*dialog.Chosen());
  view.Sync();
}

void SettingsSheet::RunSiteQuery(PageView& view) {
  // The list is replaced only when the server sent a whole one; Cancel of the sheet puts it back.
  CDDBSiteList fresh;
  const int result = RunLookupDialog([&fresh](ILookupProgress& progress, CCancelToken& cancel) {
    CDInfo none;
    return CDdb(&none, &progress, &cancel).QuerySites(fresh);
  });
  // A result of 1 is success; any other result leaves the stored site list as it was.
  if (result == 1) Config().Sites() = fresh;
  // The page is told either way, so it can update its state for success or failure.
  m_model->RemoteCddb().SiteQueryDone(result == 1);
  view.Sync();
}

void SettingsSheet::accept() {
  // An error with a page index marks a field that failed its check. The sheet switches to that
  // tab, warns, focuses the field and stays open.
  if (auto error = m_model->Ok()) {
    if (error->page >= 0) {
      m_tabs->setCurrentIndex(error->page);
      QMessageBox::warning(this, windowTitle(), Q(error->error.message));
      if (PageView* view = View(error->page)) view->FocusField(error->error.field);
      return;
    }
    // Stored, but not saved: this session runs with the new values; say that the file kept the old.
    QMessageBox::warning(this, windowTitle(), Q(error->error.message));
  }
  QDialog::accept();
}

void SettingsSheet::reject() {
  m_model->Cancel();
  QDialog::reject();
}

namespace {

void OpenSettingsSheet(GuiCommandContext& c, int startPage) {
  // The window stays in the Settings state until the sheet has been destroyed, and it is told of
  // changes only when OK was pressed.
  c.window.EnterState(ViewState::Settings);
  bool stored = false;
  {
    SettingsSheet sheet(startPage, c.window.Widget());
    stored = sheet.exec() == QDialog::Accepted;
  }
  c.window.LeaveState();
  if (stored) c.window.SettingsChanged();
}

// Both commands open the same sheet; they differ only in the page it starts on.
const GuiCommandRegistration settings{cmd::kSettings, [](GuiCommandContext& c) { OpenSettingsSheet(c, kSettingsStartPage); }};
const GuiCommandRegistration cdSettings{cmd::kCDSettings,
                                        [](GuiCommandContext& c) { OpenSettingsSheet(c, kCDSettingsStartPage); }};

}  // namespace
