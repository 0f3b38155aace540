/*
 * Backs the recording dialog. The constructor and LoadDevices fill the encoder and device lists
 * and pick entries from the settings. Request turns the public fields into a RecordingRequest, and
 * Record checks that request and hands it to the owned CRecorder. OnTimer polls the recorder, and
 * Close writes the choices back to Config. m_bClosed lets the destructor stop the recorder only
 * when Close has not already done it.
 */
#include "models/RecordDialogModel.h"

#include <algorithm>
#include <iterator>

#include "core/Config.h"
#include "core/Language.h"
#include "core/Paths.h"
#include "encoders/Encode.h"
#include "pipeline/FileNaming.h"
#include "streams/PulseConnection.h"

CRecordDialogModel::CRecordDialogModel() {
  const CConfig& c = Config();
  m_bAddSeqNr = c.RecordAddSeqNr != 0;
  m_strOutputDir = c.GetRecOutputDir();
  // Entry 0 is always string 3601, the default, so device index 0 is valid even before LoadDevices
  // runs.
  m_deviceNames = {GetString(3601)};
  // Encoders that take the audio as it comes; the last one matching the setting is selected.
  for (int id = kFirstEncoderId; id <= kLastEncoderId; ++id) {
    std::unique_ptr<CEncoder> encoder = CreateEncoderObject(id);
    // Only encoders that are available and support chunks are listed. m_nEncoderType is a position
    // in this filtered list, not an encoder id, and stays 0 when the stored encoder is not among
    // them.
    if (!encoder || !encoder->IsAvailable() || !encoder->GetChunkSupport()) continue;
    if (id == c.RecordEncoderType) m_nEncoderType = int(m_encoderIds.size());
    m_encoderIds.push_back(id);
    m_encoderNames.push_back(encoder->GetEncoderName());
  }
}

CRecordDialogModel::~CRecordDialogModel() {
  if (!m_bClosed) m_recorder.Stop();
}

bool CRecordDialogModel::LoadDevices(std::string* error) {
  std::vector<plym::SoundDevice> devices;
  std::string why;
  const bool ok = plym::ListRecordingDevices(devices, why);
  m_deviceNames = {GetString(3601)};
  // The first device returned is not listed by name; its slot holds the default entry.
  for (size_t i = 1; i < devices.size(); ++i) m_deviceNames.push_back(devices[i].description);
  // A stored device index outside the rebuilt list falls back to 0.
  m_nDevice = Config().RecordingDevice >= 0 && Config().RecordingDevice < int(m_deviceNames.size())
                  ? Config().RecordingDevice
                  : 0;
  // The list is rebuilt even on failure, so it then holds only the default entry.
  if (!ok && error) *error = why;
  return ok;
}

std::vector<std::string> CRecordDialogModel::SampleRateTexts() {
  std::vector<std::string> texts;
  for (int rate : kRecordingRates) texts.push_back(std::to_string(rate));
  return texts;
}

int CRecordDialogModel::EncoderIdAt(int index) const {
  // An index outside the list, such as 0 when no encoder qualified, yields ENCODER_WAV_FIXED.
  return index >= 0 && index < int(m_encoderIds.size()) ? m_encoderIds[size_t(index)] : ENCODER_WAV_FIXED;
}

RecordingRequest CRecordDialogModel::Request() const {
  RecordingRequest r;
  const int rateIndex = std::clamp(m_nSampleRateIndex, 0, int(std::size(kRecordingRates)) - 1);
  r.sampleRate = kRecordingRates[rateIndex];
  // 0 gives 1 channel (mono), 1 gives 2 (stereo).
  r.channels = m_nStereo + 1;
  r.device = m_nDevice;
  r.encoderId = EncoderIdAt(m_nEncoderType);
  r.outputDir = m_strOutputDir;
  // The name is one file name: separators and other illegal characters are replaced.
  r.baseName = ReplaceIllegalChars(m_strFileName);
  // With name "Record" and sequence number 3 the base name becomes "Record-3".
  if (m_bAddSeqNr) r.baseName += "-" + std::to_string(m_nSeqNr);
  // A limit of 0 means a recording of free length.
  r.limitSeconds = m_nRecordMode == 1 ? m_nSeconds : 0;
  return r;
}

std::string CRecordDialogModel::NextOutputFile() const { return CRecorder::OutputFileOf(Request()); }

bool CRecordDialogModel::Record(bool overwrite) {
  // Message and the exists flag are cleared first, so they describe only this call.
  m_strMessage.clear();
  m_bExists = false;
  if (!CanRecord()) return false;
  RecordingRequest r = Request();
  // Checked after illegal characters were replaced, on the name the file would really get.
  if (r.baseName.empty()) {
    m_strMessage = "Please enter a file name.";
    return false;
  }
  // In limited mode a count of 0 is refused, since 0 in the request means no limit.
  if (r.limitSeconds == 0 && m_nRecordMode == 1) {
    m_strMessage = "Please enter the number of seconds to record.";
    return false;
  }
  r.overwrite = overwrite;
  // The existence check is skipped only when the dialog repeats the start with `overwrite` set.
  if (!overwrite && plym::FileExists(CRecorder::OutputFileOf(r))) {
    m_bExists = true;
    m_strMessage = FormatString(3605, CRecorder::OutputFileOf(r).c_str());
    return false;
  }
  if (m_recorder.Start(r)) return true;
  m_strMessage = m_recorder.Message();
  return false;
}

CRecordDialogModel::Tick CRecordDialogModel::OnTimer() {
  Tick t;
  if (m_recorder.TakeFinished()) {
    t.ended = true;
    t.problem = m_recorder.Result() != 0 ? m_recorder.Message() : "";
    // The sequence number moves on after every ended recording, capped at kMaxSeqNr; `problem`
    // stays empty when the result is 0.
    if (m_nSeqNr < kMaxSeqNr) ++m_nSeqNr;
  }
  t.status = m_recorder.IsRecording() ? "Recorded " + std::to_string(m_recorder.Seconds()) + " seconds" : "Idle";
  return t;
}

void CRecordDialogModel::Close() {
  // The recorder is stopped before m_bClosed is set, so the destructor does not stop it a second
  // time. The encoder is stored as its id, not as its list position.
  m_recorder.Stop();
  m_bClosed = true;
  CConfig& c = Config();
  c.RecordingDevice = m_nDevice;
  c.RecordAddSeqNr = m_bAddSeqNr ? 1 : 0;
  c.RecordEncoderType = EncoderIdAt(m_nEncoderType);
  c.RecOutputDir = m_strOutputDir;
}
