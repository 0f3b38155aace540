// M3U and PLS playlists beside the ripped files. Every change rewrites the file atomically.
#pragma once
#include <functional>
#include <string>

#include "pipeline/TrackTask.h"

class CPlayList {
 public:
  // The playlist's directory and name, without extension.
  explicit CPlayList(std::string basePath) : m_basePath(std::move(basePath)) {}
  // Where a list that cannot be updated is reported (the job's problems); a warning without one.
  void SetProblemSink(std::function<void(const std::string&)> sink) { m_sink = std::move(sink); }

  // Adds the file to the M3U list and/or the PLS list, as the settings select.
  void AddEntry(const std::string& file);
  void AddEntry(const std::string& file, bool m3u, bool pls);

  // The entry text: relative to the playlist's directory when the file lies below it.
  std::string EntryText(const std::string& file) const;

 private:
  void AddM3U(const std::string& entry);
  void AddPLS(const std::string& entry);
  // Reports a list that was not updated.
  void Warn(const std::string& text) const;
  // The list to update, or empty (after a report) when something else stands there.
  std::string UpdatablePath(const std::string& path) const;

  std::string m_basePath;
  std::function<void(const std::string&)> m_sink;
};

// Adds the task's output file to the configured playlists ("PlsFileFormatString" names them).
// `taskCount` is the number of tasks of the job (%8). Returns 0. A list that cannot be updated goes
// to `problems` when given.
int AddToPlayList(const CTrackTask& task, int taskCount,
                  const std::function<void(const std::string&)>& problems = {});
