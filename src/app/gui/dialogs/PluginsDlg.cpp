/*
 * Lists the input plug-ins the host has loaded and opens a plug-in's About or Configure window.
 * Each row shows the plug-in's file name and description, with the extensions it handles as the
 * tooltip. Both buttons act on Current(), the selected row's index. That index is used directly as
 * the position in the host's plug-in list, which holds because the rows are added in the host's
 * order.
 */
#include "app/gui/dialogs/PluginsDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "app/gui/widgets/Translate.h"
#include "streams/WinampPluginHost.h"

PluginsDlg::PluginsDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Configure Winamp Input Plugins");
  CWinampPluginHost& host = WinampPlugins();
  host.Load();
  m_list = new QTreeWidget;
  m_list->setColumnCount(2);
  m_list->setHeaderLabels({Str(3120), Str(3121)});
  m_list->setRootIsDecorated(false);
  m_list->setColumnWidth(0, 120);
  for (const WinampPluginEntry& p : host.Plugins()) {
    auto* item = new QTreeWidgetItem(m_list);
    item->setText(0, Q(p.fileName));
    // A plug-in without a module or a description gets an empty description cell.
    item->setText(1, p.module && p.module->description ? QString::fromUtf8(p.module->description) : QString());
    item->setToolTip(1, Q(p.extensions));
  }
  if (m_list->topLevelItemCount() > 0) m_list->setCurrentItem(m_list->topLevelItem(0));

  auto* about = new QPushButton("About");
  auto* configure = new QPushButton("Configure");
  // With no plug-ins both buttons are disabled, so Current() is only reached when the list has
  // rows.
  about->setEnabled(m_list->topLevelItemCount() > 0);
  configure->setEnabled(m_list->topLevelItemCount() > 0);
  auto* close = new QDialogButtonBox(QDialogButtonBox::Close);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(about);
  buttons->addWidget(configure);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addLayout(buttons);
  // The parent a plug-in gets is the host's window, the only window handle a plug-in may post to.
  connect(about, &QPushButton::clicked, this, [this] { WinampPlugins().About(Current(), WinampPlugins().Window()); });
  connect(configure, &QPushButton::clicked, this,
          [this] { WinampPlugins().Configure(Current(), WinampPlugins().Window()); });
  connect(close, &QDialogButtonBox::rejected, this, &QDialog::reject);
  TranslateDialog(this, kDialogId);
  resize(620, 240);
}

size_t PluginsDlg::Current() const {
  // Without a current item row 0 is used; max turns the -1 that indexOfTopLevelItem returns for an
  // unknown item into 0.
  const int row = m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : 0;
  return size_t(std::max(row, 0));
}
