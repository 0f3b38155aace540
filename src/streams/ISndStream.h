// The sound-stream interface: every source of PCM audio other than the CD (WAV files, decoders,
// the sound card) is read through it. Readers deliver signed 16-bit little-endian interleaved PCM;
// Read and Write count bytes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ISndStream {
 public:
  enum SeekKind { kSeekPercent = 101, kSeekMilliseconds = 102 };

  ISndStream() = default;
  virtual ~ISndStream() = default;
  ISndStream(const ISndStream&) = delete;
  ISndStream& operator=(const ISndStream&) = delete;

  virtual bool OpenStream(const std::string& fileName) { return false; }
  virtual bool CloseStream() { return false; }
  // New position, or -1 when the stream cannot seek.
  virtual long Seek(long position, int kind) { return -1; }
  // Bytes transferred; 0 or less at the end or on failure.
  virtual long Read(uint8_t* buffer, uint32_t bytes) { return -1; }
  virtual long Write(const uint8_t* buffer, uint32_t bytes) { return -1; }
  virtual int64_t GetTotalTime() { return 0; }
  virtual int64_t GetCurrentTime() { return 0; }
  virtual void Flush() {}
  virtual void Pause() {}
  virtual void InfoBox() {}
  virtual int GetBitRate() { return m_nBitRate; }
  virtual void SetBitRate(int bitsPerSecond) { m_nBitRate = bitsPerSecond; }

  // The stream's scratch buffer: 8192 zeroed bytes, allocated on first use.
  uint8_t* ScratchBuffer() {
    if (m_buffer.empty()) m_buffer.assign(8192, 0);
    return m_buffer.data();
  }

  uint32_t m_dwBufferSize = 4096;
  int m_nChannels = 0;
  int m_nSampleRate = 0;
  int m_nPercent = 0;
  std::string m_strFileName;
  std::string m_strFileExt;
  int m_nPeak = -1;
  int m_nBytesPerSample = 2;
  int m_nBitRate = 0;

 private:
  std::vector<uint8_t> m_buffer;
};

// Picks the reader for a file name by its last three characters (any case): "wav" the WAV reader,
// "wma" the WMA reader, anything else the plug-in reader. Does not open the file.
std::unique_ptr<ISndStream> CreateSndStream(const std::string& fileName);

// The file types offered for conversion and playback: plug-in extensions, then the built-in list.
std::string ReadableFileTypes(const std::string& pluginExtensions);
// The same with the extensions of the loaded plug-ins (loading them first).
std::string ReadableFileTypes();
