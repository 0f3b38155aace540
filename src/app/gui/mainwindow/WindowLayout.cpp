/*
 * Restores and stores the main window's frame, toolbar state and track-list column widths through
 * the settings file. Restore is expected when the window is set up and Store when it closes, since
 * each reads only what the other wrote.
 */
#include "app/gui/mainwindow/WindowLayout.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QStringList>

#include "app/gui/mainwindow/TrackList.h"
#include "core/IniFile.h"

namespace {

constexpr const char* kFrame = "RipperFrame";
constexpr const char* kBars = "MainFrmBarSettings";

}  // namespace

void RestoreWindowLayout(QMainWindow& window, TrackList& tracks, const CIniFile& ini) {
  const int left = ini.GetValue(kFrame, "FrameWndLeft", -1), top = ini.GetValue(kFrame, "FrameWndTop", -1);
  const int right = ini.GetValue(kFrame, "FrameWndRight", -1), bottom = ini.GetValue(kFrame, "FrameWndBottom", -1);
  // Right and bottom are stored one past the last pixel; QRect's corner is inclusive, hence the
  // -1. For example, left 100 and width 800 store right 900, which restores as corner 899 and
  // width 800 again.
  const QRect frame(QPoint(left, top), QPoint(right - 1, bottom - 1));
  // A frame smaller than 200×150, or one never stored, leaves the default size and place.
  if (ini.HasKey(kFrame, "FrameWndLeft") && frame.width() >= 200 && frame.height() >= 150) {
    // Only a place that a screen still shows (a second monitor may be gone).
    bool visible = false;
    for (const QScreen* screen : QGuiApplication::screens())
      visible = visible || screen->availableGeometry().intersected(frame).width() >= 100;
    if (visible) window.setGeometry(frame);
    else window.resize(frame.size());
  }
  const QByteArray state = QByteArray::fromBase64(QByteArray::fromStdString(ini.GetValue(kBars, "State", std::string())));
  if (!state.isEmpty()) window.restoreState(state);
  std::vector<int> widths;
  for (const QString& w : QString::fromStdString(ini.GetValue(kBars, "TrackListColumns", std::string())).split(','))
    if (const int v = w.trimmed().toInt(); v > 0) widths.push_back(v);
  tracks.SetUserWidths(widths);
  // Maximised last, so the geometry set above becomes the normal size it returns to.
  if (ini.GetValue(kFrame, "FrameWndMaximized", 0) != 0) window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void StoreWindowLayout(const QMainWindow& window, const TrackList& tracks, CIniFile& ini) {
  // The edges of the window as it is when not maximised.
  const QRect frame = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
  ini.SetValue(kFrame, "FrameWndLeft", frame.left());
  ini.SetValue(kFrame, "FrameWndTop", frame.top());
  ini.SetValue(kFrame, "FrameWndRight", frame.left() + frame.width());
  ini.SetValue(kFrame, "FrameWndBottom", frame.top() + frame.height());
  ini.SetValue(kFrame, "FrameWndMaximized", window.isMaximized() ? 1 : 0);
  ini.SetValue(kBars, "State", window.saveState().toBase64().toStdString());
  QStringList widths;
  for (int w : tracks.UserWidths()) widths << QString::number(w);
  ini.SetValue(kBars, "TrackListColumns", widths.join(',').toStdString());
}
