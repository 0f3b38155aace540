// Encoders that run a command-line program chosen by the user: the generic external encoder (ID 1)
// and its presets for AAC (6, 8), Xing MP3 (9), Musepack (14) and VQF (5).
//
// File mode (bOnTheFlyEncoding off): the job writes a WAV file and DosEncode runs the program on it.
// On-the-fly mode: OpenStream starts the program reading standard input ("-" for %1), EncodeChunk
// writes the samples into the pipe (after a WAV header when bSendStdinWavHeader is set), and
// CloseStream waits for the program. Either way the program writes "temp.<ext>" in a private folder
// inside the output folder, and only a complete output (the program exited with status 0 and left
// a file) is moved to the output's name. A failure reports the program's last lines of output; an
// abort ends the program (SIGTERM, SIGKILL half a second later) and leaves no file.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "encoders/ChildProcess.h"
#include "encoders/Encode.h"

class CEncoderDos : public CEncoder {
 public:
  CEncoderDos() : CEncoderDos(ENCODER_DOS) {}
  ~CEncoderDos() override;

  int GetSettingsPage() override;
  void LoadSettings() override;
  void SaveSettings() override;
  int InitEncoder(CEncoderTask* pTask) override;
  int OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) override;
  int EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) override;
  int CloseStream() override;
  int DeInitEncoder() override;
  // strInFileName: the WAV file; strOutFileName: the final output (when empty, strOutDir +
  // strOutBaseName + "." + extension).
  int DosEncode(const std::string& strInFileName, const std::string& strOutFileName,
                const std::string& strOutBaseName, const std::string& strOutDir, std::atomic<int>* pnPercent,
                const std::atomic<bool>* pbAbort) override;

  // The program's argument vector for one run, after the encoder's own preparation of the
  // parameter string.
  virtual std::vector<std::string> BuildArgv(const std::string& input, const std::string& output);
  // The 44-byte header sent before the samples: RIFF and data sizes as for an endless stream.
  static std::string StdinWavHeader(int rate, int channels);

  bool bSendStdinWavHeader = false;

 protected:
  explicit CEncoderDos(int id);
  // Work before the program starts (the VQF script); false fails the run.
  virtual bool PrepareRun(const std::string& input, const std::string& output) { return true; }

  std::string m_strWorkDir;  // private folder of the current run inside the output folder

 private:
  // The private folder and temporary output for a final output file; false (with a message) when
  // the folder cannot be made.
  bool BeginRun(const std::string& finalFile);
  // Checks how the program ended and moves its output into place.
  int FinishRun();
  void EndRun();
  int Fail(const std::string& message);
  int Aborted();
  CEncoderTask* Task() const { return m_pTask; }

  std::unique_ptr<CChildProcess> m_child;
  std::string m_strTempFile, m_strFinalFile;
  bool m_bRunFailed = false;
};

// Preset for an AAC command-line encoder: parameters "%1 %2 %4", 128 kbit/s, "aac".
class CEncoderDosAac : public CEncoderDos {
 public:
  CEncoderDosAac() : CEncoderDos(ENCODER_DOS_AAC) {}

 protected:
  explicit CEncoderDosAac(int id) : CEncoderDos(id) {}
};

// The same with the parameters "-br %4 -if %1 -of %2".
class CEncoderDosPsytel : public CEncoderDosAac {
 public:
  CEncoderDosPsytel() : CEncoderDosAac(ENCODER_DOS_PSYTEL) {}
};

// Xing MP3: the parameter string is rebuilt from the options before every run.
class CEncoderDosXing : public CEncoderDos {
 public:
  CEncoderDosXing() : CEncoderDos(ENCODER_DOS_XING) {}
  std::vector<std::string> BuildArgv(const std::string& input, const std::string& output) override;
  // "%1 %2" followed by the options of nMode, nUser1, nUser2, bOriginal and bCopyRight.
  std::string OptionString() const;
};

// Musepack: parameters "--verbose %1 %2", extension "mpc" whatever is stored, always a WAV header.
class CEncoderDosMpp : public CEncoderDos {
 public:
  CEncoderDosMpp() : CEncoderDos(ENCODER_DOS_MPP) {}
};

// VQF: the program reads a script, "mivu.scr", written into the run's private folder; strUser2
// is the VQF mode. Always file mode: the script names the input WAV file.
class CEncoderDosVqf : public CEncoderDos {
 public:
  CEncoderDosVqf() : CEncoderDos(ENCODER_DOS_VQF) {}
  std::vector<std::string> BuildArgv(const std::string& input, const std::string& output) override;
  // The script's lines for an input WAV file and an output file.
  std::string Script(const std::string& input, const std::string& output) const;

 protected:
  bool PrepareRun(const std::string& input, const std::string& output) override;
};

// The VQF modes the settings page offers.
extern const char* const kVqfModes[9];
