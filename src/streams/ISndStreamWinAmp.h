// Reads any file an input plug-in decodes: starts playback in the chosen plug-in and serves Read
// from the host's FIFO, which the plug-in's thread fills through the emulated output.
#pragma once
#include "WinampPlugin.h"
#include "streams/ISndStream.h"

class ISndStreamWinAmp : public ISndStream {
 public:
  ISndStreamWinAmp();
  ~ISndStreamWinAmp() override;

  // Waits while another plug-in stream is open.
  bool OpenStream(const std::string& fileName) override;
  bool CloseStream() override;
  // The caller's buffer holds `bytes`; a plug-in buffer larger than that comes in several reads.
  long Read(uint8_t* buffer, uint32_t bytes) override;
  int64_t GetTotalTime() override;
  int64_t GetCurrentTime() override;
  void Flush() override;
  void Pause() override;
  void InfoBox() override;

  // The chosen plug-in.
  std::string m_strPluginExtensions;
  std::string m_strPluginFile;
  void* m_hPlugin = nullptr;
  WinampInModule* m_pModule = nullptr;

 private:
  void EndPlayback();

  bool m_bPlaying = false;
  bool m_bHoldsStream = false;
};
