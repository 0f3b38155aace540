/*
 * Plays a file through an input plug-in. OpenStream takes the host's single stream slot, resets
 * the FIFO and the emulated output, and picks a plug-in for the file. It then installs the host's
 * output into the plug-in, calls Play, and waits for the plug-in to open its output before taking
 * channels, rate and bit rate from it. Read copies from the host FIFO, which the plug-in's thread
 * fills. EndPlayback undoes OpenStream in order: it ends the FIFO and stops the plug-in, then
 * resets the FIFO and releases the slot.
 */
#include "streams/ISndStreamWinAmp.h"

#include <algorithm>

#include "core/TextUtil.h"
#include "core/Trace.h"
#include "streams/WinampPluginHost.h"

namespace {
// How long a plug-in may take from Play to opening its output.
constexpr int kOpenTimeoutMs = 10000;
}  // namespace

ISndStreamWinAmp::ISndStreamWinAmp() { m_strFileExt = "wav"; }

ISndStreamWinAmp::~ISndStreamWinAmp() { EndPlayback(); }

bool ISndStreamWinAmp::OpenStream(const std::string& fileName) {
  EndPlayback();
  CWinampPluginHost& host = WinampPlugins();
  host.AcquireStream();
  // Set at once, so that every failing return below releases the slot again through EndPlayback.
  m_bHoldsStream = true;
  // Clears the end flag left by a previous EndPlayback. With that flag still set, a full FIFO
  // makes the plug-in's Write return 1 instead of waiting, and written bytes are not counted as
  // held.
  host.Fifo().ClearEnd();
  host.Fifo().Reset();
  host.ResetOutput();
  m_dwBufferSize = 9000;
  m_strFileName = fileName;

  WinampPluginEntry plugin;
  if (!host.ChoosePlugin(fileName, plugin)) {
    PLYM_TRACE0(TraceModule::ISndStreamWinAmp, "ISndStreamWinAmp::OpenStream Failed, no proper plugin found!\n");
    EndPlayback();
    return false;
  }
  m_strPluginExtensions = plugin.extensions;
  m_strPluginFile = plugin.fileName;
  m_hPlugin = plugin.handle;
  m_pModule = plugin.module;
  if (!m_pModule->UsesOutputPlug || !m_pModule->Play) {
    EndPlayback();
    return false;
  }
  host.InstallInto(m_pModule);
  // Provisional CD format until the plug-in opens its output: 44100 Hz × 2 channels × 16 bits =
  // 1411200 bits per second.
  m_nChannels = 2;
  m_nSampleRate = 44100;
  SetBitRate(1411200);
  if (m_pModule->Play(fileName.c_str()) != 0) {
    PLYM_TRACE0(TraceModule::ISndStreamWinAmp, "ISndStreamWinAmp::OpenStream %s: the plugin could not play it\n",
                fileName.c_str());
    EndPlayback();
    return false;
  }
  m_bPlaying = true;
  if (!host.WaitForOutputOpen(kOpenTimeoutMs)) {
    PLYM_TRACE0(TraceModule::ISndStreamWinAmp, "ISndStreamWinAmp::OpenStream %s: the plugin opened no output\n",
                fileName.c_str());
    EndPlayback();
    return false;
  }
  WinampOutputState out = host.Output();
  if (out.bitsPerSample != 16 || out.channels <= 0 || out.sampleRate <= 0) {
    // Every reader delivers 16-bit samples.
    PLYM_TRACE0(TraceModule::ISndStreamWinAmp, "ISndStreamWinAmp::OpenStream %s: unsupported output %d Hz %d ch %d bit\n",
                fileName.c_str(), out.sampleRate, out.channels, out.bitsPerSample);
    EndPlayback();
    return false;
  }
  m_nChannels = out.channels;
  m_nSampleRate = out.sampleRate;
  if (out.bitRate > 0) SetBitRate(out.bitRate);
  return true;
}

void ISndStreamWinAmp::EndPlayback() {
  CWinampPluginHost& host = WinampPlugins();
  if (m_bPlaying) {
    // End the stream first: a plug-in thread blocked in Write returns, so Stop can join it.
    host.Fifo().SetEnd();
    if (m_pModule->Stop) m_pModule->Stop();
    m_bPlaying = false;
  }
  m_nPercent = 0;
  if (m_bHoldsStream) {
    host.Fifo().Reset();
    m_bHoldsStream = false;
    host.ReleaseStream();
  }
}

bool ISndStreamWinAmp::CloseStream() {
  EndPlayback();
  return true;
}

long ISndStreamWinAmp::Read(uint8_t* buffer, uint32_t bytes) {
  if (!m_bPlaying) return 0;
  CWinampPluginHost& host = WinampPlugins();
  int length = m_pModule->GetLength ? m_pModule->GetLength() : 0;
  if (length > 0 && m_nChannels > 0 && m_nSampleRate > 0) {
    // Bytes still in the FIFO are decoded but not yet read, so their duration is taken off the
    // plug-in's output time. With 176400 bytes held, 2 channels and 44100 Hz: 176400 × 1000 /
    // 88200 / 2 = 1000 ms, the last division being the two bytes per sample. The percentage is
    // then clamped to 0..100.
    int64_t heldMs = int64_t(host.Fifo().BytesHeld()) * 1000 / (int64_t(m_nChannels) * m_nSampleRate) / 2;
    int64_t played = int64_t(m_pModule->GetOutputTime ? m_pModule->GetOutputTime() : 0) - heldMs;
    m_nPercent = int(std::clamp<int64_t>(played * 100 / length, 0, 100));
  } else {
    m_nPercent = 0;
  }
  long got = host.Fifo().Read(buffer, bytes);
  // The plug-in may report a new bit rate during playback; only a positive value replaces the
  // current one.
  int bitRate = host.Output().bitRate;
  if (bitRate > 0) SetBitRate(bitRate);
  return got;
}

int64_t ISndStreamWinAmp::GetTotalTime() {
  return m_pModule && m_pModule->GetLength ? m_pModule->GetLength() : 0;
}

int64_t ISndStreamWinAmp::GetCurrentTime() {
  return m_pModule && m_pModule->GetOutputTime ? m_pModule->GetOutputTime() : 0;
}

void ISndStreamWinAmp::Flush() {
  // Nothing is dropped when not playing or once the FIFO has ended. Otherwise the FIFO is emptied
  // between the plug-in's Pause and UnPause.
  if (!m_bPlaying || WinampPlugins().Fifo().Ended()) return;
  if (m_pModule->Pause) m_pModule->Pause();
  WinampPlugins().Fifo().Reset();
  if (m_pModule->UnPause) m_pModule->UnPause();
}

void ISndStreamWinAmp::Pause() {
  if (m_bPlaying && m_pModule->Pause) m_pModule->Pause();
}

void ISndStreamWinAmp::InfoBox() {
  if (m_pModule && m_pModule->InfoBox) m_pModule->InfoBox(m_strFileName.c_str(), nullptr);
}
