// The recording dialog ("Record from Analog Input"): its fields with their first values, the lists
// it offers, the buttons' states, the 200 ms tick, and what closing it stores in the settings.
// The Qt dialog shows these and forwards the user's actions; the recording itself is CRecorder's.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "pipeline/Recorder.h"

class CRecordDialogModel {
 public:
  // Reads the settings (device, sequence numbers, encoder, folder) like the dialog's opening.
  CRecordDialogModel();
  ~CRecordDialogModel();

  // Asks the sound server for its inputs; false with the reason when none answers (the list then
  // holds only the default entry, and a recording reports the same reason).
  bool LoadDevices(std::string* error = nullptr);

  // The lists, in the order shown.
  static std::vector<std::string> SampleRateTexts();
  const std::vector<std::string>& DeviceNames() const { return m_deviceNames; }
  const std::vector<std::string>& EncoderNames() const { return m_encoderNames; }
  int EncoderIdAt(int index) const;

  // The fields (the dialog reads them into its controls and back).
  int m_nSampleRateIndex = 6;  // 44100
  int m_nStereo = 1;           // 0 mono, 1 stereo
  int m_nRecordMode = 0;       // 0 free length, 1 limited to m_nSeconds
  int m_nSeconds = 60;
  int m_nDevice = 0;
  std::string m_strOutputDir;  // with a trailing '/'
  std::string m_strFileName = "Record";
  bool m_bAddSeqNr = true;
  int m_nSeqNr = 0;
  int m_nEncoderType = 0;      // position in EncoderNames()

  // Limits of the number fields.
  static constexpr int kMaxSeconds = 99999999;
  static constexpr int kMaxSeqNr = 99999;

  // Buttons: Record while idle, Pause while not idle (shown pressed while paused), Stop while
  // recording, the seconds field only for a limited recording.
  bool CanRecord() const { return m_recorder.GetStatus() == CRecorder::kIdle && !m_recorder.IsRecording(); }
  bool CanPause() const { return m_recorder.GetStatus() != CRecorder::kIdle; }
  bool PausePressed() const { return m_recorder.GetStatus() == CRecorder::kPaused; }
  bool CanStop() const { return m_recorder.GetStatus() == CRecorder::kRecording; }
  bool SecondsEnabled() const { return m_nRecordMode == 1; }

  // The file the next recording writes (folder, name, "-N" with sequence numbers, extension).
  std::string NextOutputFile() const;
  // Starts a recording with the fields; false with Message() (an existing file: Message() asks and
  // `overwrite` repeats the start).
  bool Record(bool overwrite = false);
  // True when the last Record failed only because the file exists (the dialog asks to replace it).
  bool OutputExists() const { return m_bExists; }
  void Pause() { m_recorder.TogglePause(); }
  void Stop() { m_recorder.RequestStop(); }

  // The 200 ms tick: the status text ("Idle", "Recorded %d seconds"); when a recording has ended,
  // the sequence number moves on and `ended` is set, with the recording's problem (if any) in
  // `problem` for a message box.
  struct Tick {
    std::string status;
    bool ended = false;
    std::string problem;
  };
  Tick OnTimer();
  std::array<int, 2> Levels() const { return m_recorder.Levels(); }
  std::string Message() const { return m_strMessage; }

  // Closing: stops and waits for a recording, then keeps device, sequence-number choice, encoder and
  // folder in the settings.
  void Close();

  CRecorder& Recorder() { return m_recorder; }

 private:
  RecordingRequest Request() const;

  std::vector<std::string> m_deviceNames;
  std::vector<std::string> m_encoderNames;
  std::vector<int> m_encoderIds;
  CRecorder m_recorder;
  std::string m_strMessage;
  bool m_bExists = false;
  bool m_bClosed = false;
};
