// The media-file player ("plym-ripper /PLAY FILE..."): a window of its own, titled with string 3130
// and the version, that plays a playlist of sound files through the readers. A later
// "/PLAY /ADD FILE..." start hands its files to this window.
#pragma once
#include <QWidget>

#include "models/PlayerModel.h"
#include "streams/FilePlayer.h"

class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QTimer;

class MediaPlayerWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MediaPlayerWindow(const QStringList& files, QWidget* parent = nullptr);
  ~MediaPlayerWindow() override;

  // Appends files; the first of them plays when nothing plays.
  void AddFiles(const QStringList& files);
  CPlayerModel& Model() { return m_model; }
  QString TimeText() const;
  QString StatusText() const;

 private:
  void Poll();
  void ShowState();
  void PlaySelected();
  void ChooseFiles();

  CFilePlayer m_player;
  CPlayerModel m_model{m_player};
  QListWidget* m_list;
  QSlider* m_position;
  QLabel *m_time, *m_status;
  QPushButton *m_play, *m_pause, *m_stop, *m_previous, *m_next, *m_add, *m_remove;
  QTimer* m_timer;
  bool m_dragging = false;
};
