// The main window's menus, toolbars and their translation, built from the command table.
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "app/gui/mainwindow/MainWindow.h"
#include "app/gui/mainwindow/TrackList.h"
#include "app/gui/widgets/DisabledReasonTips.h"
#include "app/gui/widgets/Translate.h"
#include "core/Language.h"

namespace {

// The eject symbol (a triangle over a bar), drawn in the palette's text colour.
QIcon EjectIcon(const QPalette& palette) {
  // Drawn once at 32×32 px; QIcon scales this single pixmap for the other sizes. The triangle
  // spans x 4–28 with its apex at y 5, and the bar sits under it at y 23–27.
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(palette.color(QPalette::WindowText));
  p.drawPolygon(QPolygonF({QPointF(16, 5), QPointF(28, 19), QPointF(4, 19)}));
  p.drawRect(QRectF(4, 23, 24, 4));
  return QIcon(pixmap);
}

// The style greys a disabled icon, which leaves the dark transport symbols as dark as enabled ones;
// these get a faded picture of their own for the disabled state.
QIcon WithFadedDisabled(QIcon icon) {
  // For each of the three sizes, the normal pixmap is redrawn at 30% opacity and registered as the
  // Disabled mode. The device pixel ratio is copied so that a high-DPI pixmap keeps the same
  // logical size when faded.
  for (int size : {16, 24, 32}) {
    const QPixmap normal = icon.pixmap(size, size);
    QPixmap faded(normal.size());
    faded.setDevicePixelRatio(normal.devicePixelRatio());
    faded.fill(Qt::transparent);
    QPainter p(&faded);
    p.setOpacity(0.3);
    p.drawPixmap(0, 0, normal);
    p.end();
    icon.addPixmap(faded, QIcon::Disabled);
  }
  return icon;
}

// Icons of the toolbar commands (from the style, so they follow the desktop's theme).
QIcon CommandIcon(QStyle* style, int id) {
  // Only the transport commands get the faded disabled picture. The others keep the style's own
  // disabled look. An id not listed here returns a null icon, so its action shows no icon.
  switch (id) {
    case cmd::kPlay: return WithFadedDisabled(style->standardIcon(QStyle::SP_MediaPlay));
    case cmd::kPause: return WithFadedDisabled(style->standardIcon(QStyle::SP_MediaPause));
    case cmd::kStop: return WithFadedDisabled(style->standardIcon(QStyle::SP_MediaStop));
    case cmd::kPrevious: return WithFadedDisabled(style->standardIcon(QStyle::SP_MediaSkipBackward));
    case cmd::kNext: return WithFadedDisabled(style->standardIcon(QStyle::SP_MediaSkipForward));
    case cmd::kFastRewind: return WithFadedDisabled(style->standardIcon(QStyle::SP_MediaSeekBackward));
    case cmd::kFastForward: return WithFadedDisabled(style->standardIcon(QStyle::SP_MediaSeekForward));
    // Eject has no standard style pixmap, so it is painted from the style's palette.
    case cmd::kEject: return WithFadedDisabled(EjectIcon(style->standardPalette()));
    case cmd::kExtractWav: return style->standardIcon(QStyle::SP_DialogSaveButton);
    case cmd::kOpenImage: return style->standardIcon(QStyle::SP_DialogOpenButton);
    case cmd::kExtractCompressed: return QIcon(":/plym-ripper.png");
    case cmd::kReadRemoteCddb: return style->standardIcon(QStyle::SP_BrowserReload);
    case cmd::kRefreshTrackList: return style->standardIcon(QStyle::SP_BrowserReload);
    case cmd::kSaveProfile: return style->standardIcon(QStyle::SP_DialogSaveButton);
    case cmd::kDeleteProfile: return style->standardIcon(QStyle::SP_TrashIcon);
    case cmd::kSettings: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    default: return {};
  }
}

QString BuiltinLabel(const MainCommand& c) { return Q(CommandLabel(c.text)); }

}  // namespace

// Creates one QAction per command-table row and stores it in m_actions under the command id.
// CreateMenus, CreateToolBars and Translate all look actions up there, so this must run before
// them. Each action carries its id as a property and routes its trigger to RunCommand.
void MainWindow::CreateActions() {
  for (const MainCommand& c : MainCommandTable()) {
    auto* action = new QAction(BuiltinLabel(c), this);
    action->setProperty(kCommandIdProperty, c.id);
    QList<QKeySequence> keys;
    // The accelerator comes from the command's text; an empty result adds no text shortcut,
    // leaving only the media keys (if any).
    if (std::string acc = CommandAccelerator(c.text); !acc.empty()) keys << QKeySequence(Q(acc));
    // The keyboard's media keys reach the transport too.
    switch (c.id) {
      case cmd::kPlay: keys << QKeySequence(Qt::Key_MediaPlay); break;
      case cmd::kPause: keys << QKeySequence(Qt::Key_MediaPause); break;
      case cmd::kStop: keys << QKeySequence(Qt::Key_MediaStop); break;
      case cmd::kNext: keys << QKeySequence(Qt::Key_MediaNext); break;
      case cmd::kPrevious: keys << QKeySequence(Qt::Key_MediaPrevious); break;
      default: break;
    }
    if (!keys.isEmpty()) {
      action->setShortcuts(keys);
      // Window context: the shortcuts fire anywhere inside the main window but not from other
      // top-level windows.
      action->setShortcutContext(Qt::WindowShortcut);
    }
    action->setIcon(CommandIcon(style(), c.id));
    // Icons appear on the toolbars only; the menus show text.
    action->setIconVisibleInMenu(false);
    const int id = c.id;
    // The id is captured by value, so each lambda keeps its own command.
    connect(action, &QAction::triggered, this, [this, id] { RunCommand(id); });
    m_actions[c.id] = action;
  }
}

// Builds one menu-bar menu per title, indexed by the MainMenu enum value. Each command is placed
// in table order, either directly into its menu or into a named submenu of it.
void MainWindow::CreateMenus() {
  const auto& titles = MainMenuTitles();
  std::vector<QMenu*> menus;
  for (const std::string& title : titles) menus.push_back(menuBar()->addMenu(Q(title)));
  // Relies on the titles list being ordered like the MainMenu enum.
  m_languageMenu = menus[size_t(MainMenu::Language)];

  // Submenus are keyed by (menu, submenu title), so the same title under two menus gives two
  // separate submenus. Each is created by the first command that names it.
  std::map<std::pair<int, std::string>, QMenu*> submenus;
  for (const MainCommand& c : MainCommandTable()) {
    QMenu* menu = menus[size_t(c.menu)];
    if (c.submenu) {
      auto key = std::make_pair(int(c.menu), std::string(c.submenu));
      auto it = submenus.find(key);
      if (it == submenus.end()) {
        // separatorBefore on the first command of a submenu goes in the parent menu, ahead of the
        // submenu. On later commands it goes inside the submenu.
        if (c.separatorBefore) menu->addSeparator();
        it = submenus.emplace(key, menu->addMenu(Q(c.submenu))).first;
      } else if (c.separatorBefore) {
        it->second->addSeparator();
      }
      it->second->addAction(m_actions[c.id]);
      continue;
    }
    // No separator when the menu is still empty, so no menu starts with one.
    if (c.separatorBefore && !menu->isEmpty()) menu->addSeparator();
    menu->addAction(m_actions[c.id]);
  }
  // The language menu's entries come from the language list, not from the command table.
  RebuildLanguageMenu();

  // The track list's context menu: the commands marked for it, in table order.
  m_contextMenu = new QMenu(this);
  m_contextMenu->setTitle("Track list");
  MainMenu group = MainMenu::File;
  bool first = true;
  QMenu* caseMenu = nullptr;
  for (const MainCommand& c : MainCommandTable()) {
    if (!c.inContextMenu) continue;
    // A separator goes between commands of different main menus, or before a plain command that
    // asks for one. Never before the first entry.
    if (!first && (c.menu != group || (c.separatorBefore && !c.submenu))) m_contextMenu->addSeparator();
    first = false;
    group = c.menu;
    if (c.submenu) {
      // Every submenu command in the context menu shares this one submenu, whatever title it
      // names; the first one found titles it.
      if (!caseMenu) caseMenu = m_contextMenu->addMenu(Q(c.submenu));
      else if (c.separatorBefore) caseMenu->addSeparator();
      caseMenu->addAction(m_actions[c.id]);
      continue;
    }
    m_contextMenu->addAction(m_actions[c.id]);
  }
  // Installs disabled-reason tips on every menu-bar menu and the context menu.
  for (QMenu* menu : menus) DisabledReasonTips::Install(menu);
  DisabledReasonTips::Install(m_contextMenu);
}

// Clears and refills the menu, both at creation and on each Translate, so the checked entry
// follows the current language. The action group makes the checkable entries exclusive. The
// check-for-updates entry stays a plain action and is followed by a separator.
void MainWindow::RebuildLanguageMenu() {
  m_languageMenu->clear();
  auto* group = new QActionGroup(m_languageMenu);
  for (const LanguageMenuItem& item : Language().MenuItems()) {
    QAction* a = m_languageMenu->addAction(Q(item.text));
    a->setProperty(kCommandIdProperty, item.command);
    if (item.command != cmd::kLanguageCheckUpdates) {
      a->setCheckable(true);
      a->setChecked(item.checked);
      group->addAction(a);
    }
    const int id = item.command;
    connect(a, &QAction::triggered, this, [this, id] { LanguageCommand(id); });
    if (item.command == cmd::kLanguageCheckUpdates) m_languageMenu->addSeparator();
  }
}

void MainWindow::CreateToolBars() {
  QToolBar* rip = addToolBar("Ripping");
  rip->setObjectName("ripToolBar");
  rip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // Short button texts; the tooltips carry the commands' full texts.
  const std::pair<int, const char*> ripButtons[] = {{cmd::kOpenImage, "Open Image"},
                                                   {cmd::kExtractCompressed, "Rip"},
                                                   {cmd::kExtractWav, "Rip to WAV"},
                                                   {cmd::kReadRemoteCddb, "Look up"}};
  for (const auto& [id, text] : ripButtons) {
    // A short toolbar text; Translate saves and restores the icon text, so it survives each
    // language change.
    m_actions[id]->setIconText(text);
    rip->addAction(m_actions[id]);
  }

  QToolBar* transport = addToolBar("Transport");
  transport->setObjectName("transportToolBar");
  for (int id : {cmd::kPlay, cmd::kPause, cmd::kStop, cmd::kPrevious, cmd::kNext, cmd::kFastRewind,
                 cmd::kFastForward, cmd::kEject})
    transport->addAction(m_actions[id]);

  // The drive and profile toolbars start a new row under the ripping and transport bars.
  addToolBarBreak();
  QToolBar* drive = addToolBar("Drive");
  drive->setObjectName("driveToolBar");
  m_drives = WithId(new QComboBox, cmd::kSelectDrive);
  m_drives->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_drives->setMinimumContentsLength(24);
  m_drives->setToolTip(BuiltinLabel(*FindMainCommand(cmd::kSelectDrive)));
  drive->addWidget(m_drives);
  connect(m_drives, &QComboBox::activated, this, [this](int index) {
    // Ignored while m_filling is set.
    if (m_filling) return;
    const int drive = m_drives->itemData(index).toInt();
    // The open-image entry is not a drive: the box is reset to the active drive first, then the
    // open dialog runs.
    if (drive == kOpenImageEntry) {
      FillDriveBox();  // back to the active drive, whatever the dialog brings
      RunCommand(cmd::kOpenImage);
    } else {
      ChangeDrive(drive);
    }
  });

  QToolBar* profile = addToolBar("Profile");
  profile->setObjectName("profileToolBar");
  auto* label = WithId(new QLabel("Profile: "), 1400);
  profile->addWidget(label);
  m_profiles = WithId(new QComboBox, cmd::kSelectProfile);
  m_profiles->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  m_profiles->setMinimumContentsLength(12);
  profile->addWidget(m_profiles);
  profile->addAction(m_actions[cmd::kSaveProfile]);
  profile->addAction(m_actions[cmd::kDeleteProfile]);
  connect(m_profiles, &QComboBox::activated, this, [this](int index) {
    // Selection is by the entry's text, not its index.
    if (!m_filling) SelectProfile(m_profiles->itemText(index));
  });
}

// Every text first returns to its built-in form, then the language file's texts are applied.
// Switching languages therefore never starts from the previous language's texts. Tooltips,
// headers, the form, the profile box and the command states follow.
void MainWindow::Translate() {
  ApplyQtTranslations();
  // Back to the built-in texts, then the language file's.
  for (const MainCommand& c : MainCommandTable()) {
    // setText is called with the built-in label, so the toolbar's short text is saved here and put
    // back after.
    const QString icon = m_actions[c.id]->iconText();
    m_actions[c.id]->setText(BuiltinLabel(c));
    m_actions[c.id]->setIconText(icon);
  }
  const auto& titles = MainMenuTitles();
  const QList<QAction*> bar = menuBar()->actions();
  // Titles are set by position, up to the shorter of the menu-bar actions and the titles list.
  for (int i = 0; i < bar.size() && i < int(titles.size()); ++i) bar[i]->menu()->setTitle(Q(titles[size_t(i)]));
  // A submenu gets its title back from any command whose action it holds.
  for (QMenu* sub : menuBar()->findChildren<QMenu*>())
    for (const MainCommand& c : MainCommandTable())
      if (c.submenu && sub->actions().contains(m_actions[c.id])) sub->setTitle(Q(c.submenu));
  for (QMenu* sub : m_contextMenu->findChildren<QMenu*>()) sub->setTitle("C&hange Case");
  RebuildLanguageMenu();
  TranslateMenuBar(menuBar(), kMainMenuId);
  TranslateMenu(m_contextMenu, kContextMenuId);
  // The tooltip is the translated text without '&', plus the first shortcut in native form. For
  // example, "E&ject" with a shortcut becomes "Eject (shortcut)".
  for (auto& [id, action] : m_actions) {
    QString tip = action->text();
    tip.remove('&');
    if (!action->shortcut().isEmpty()) tip += QString(" (%1)").arg(action->shortcut().toString(QKeySequence::NativeText));
    action->setProperty("plymTip", tip);  // UpdateCommands adds why it is disabled
  }
  // The six column headers come from language strings.
  m_tracks->SetHeaders({Str(3050), Str(3051), Str(3052), Str(3053), Str(3054), Str(3055)});
  TranslateDialog(centralWidget(), kFormId);
  setWindowTitle("Plym Audio CD Ripper");
  FillProfileBox();
  UpdateCommands();  // the tooltips
}
