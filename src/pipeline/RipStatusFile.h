// The per-disc ripping status file: one line per event of a track's last extraction
// ("[%03d][T] : text"), read back for the track list's Status column.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CRipStatusFile {
 public:
  enum Status { kNone = 0, kAborted = 1, kJitter = 3, kCompleted = 4 };

  // The file of the disc whose CDDB ID is `discId` ("%08X") in "CDDBPath"/Status/.
  static std::string PathFor(uint32_t discId);

  // Builds the path and creates the Status directory. False (with Problem() set) when the folder
  // cannot be made.
  bool Open(uint32_t discId);
  // Uses an explicit file (tests, tools); its directory is created.
  bool OpenFile(const std::string& path);
  const std::string& Path() const { return m_path; }

  void ClearTrack(int track);
  void SelectTrack(int track) { m_track = track; }

  void WriteInformation(const std::string& text) { Append('I', text); }
  void WriteCompletion(const std::string& text) { Append('C', text); }
  void WriteAbort(const std::string& text) { Append('A', text); }
  // A jitter error between sectors first and last of a track that starts at trackStart.
  void WriteJitter(int first, int last, int trackStart);

  // Holds what is written from now on (clearing the track included) until Release, which writes
  // it all in the order it came: a track read ahead of the tracks still being encoded keeps its
  // record behind theirs.
  void Hold() { m_holding = true; }
  void Release();

  // Status of a track and its number of J lines.
  Status Query(int track, int* jitterCount = nullptr) const;
  // The track's lines without their 11-character prefix, each ended by "\r\n", plus one more
  // "\r\n" when there is any.
  std::string Text(int track) const;
  void Delete();

  // Why the records could not all be written (the first reason, with the file), empty while they
  // could. Every later failure is also passed to the sink, when one is set, once per reason.
  const std::string& Problem() const { return m_problem; }
  void SetProblemSink(std::function<void(const std::string&)> sink) { m_sink = std::move(sink); }

  // The Status column text: "A", "X n", "OK" or "-".
  static std::string StatusColumnText(Status status, int jitterCount);

 private:
  void Append(char type, const std::string& text);
  void NoteProblem(const std::string& reason, bool writing);

  struct Held {
    bool clear = false;
    int track = -1;
    char type = 0;
    std::string text;
  };

  std::string m_path;
  int m_track = -1;
  bool m_holding = false;
  std::vector<Held> m_held;
  std::string m_problem;
  std::function<void(const std::string&)> m_sink;
};
