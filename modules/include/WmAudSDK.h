// The Windows Media audio reader interface of WmAudSDK.so: WMAudioCreateReader opens a file and
// returns a reader object; once started, the reader decodes on a thread of its own and pushes
// 16-bit PCM to the caller's callback object (OnSample), which may block until its consumer takes
// the block. Objects are reference counted; interfaces are abstract classes with the platform's
// C++ object layout, so host and module must be built by the same compiler family.
#pragma once
#include <cstdint>

#define WMAUDSDK_EXPORT __attribute__((visibility("default")))

// Results: negative values are failures.
inline constexpr int32_t WMA_S_OK = 0;
inline constexpr int32_t WMA_E_NOTIMPL = int32_t(0x80004001u);
inline constexpr int32_t WMA_E_NOINTERFACE = int32_t(0x80004002u);
inline constexpr int32_t WMA_E_POINTER = int32_t(0x80004003u);
inline constexpr int32_t WMA_E_FAIL = int32_t(0x80004005u);
inline constexpr int32_t WMA_E_INVALIDARG = int32_t(0x80070057u);
inline constexpr int32_t WMA_E_FILE_NOT_FOUND = int32_t(0x80070002u);

// Status codes passed to OnStatus.
enum WMAudioStatus : int32_t {
  WMT_ERROR = 0,
  WMT_BUFFERING_START = 1,
  WMT_BUFFERING_STOP = 2,
  WMT_EOF = 3,
  WMT_LOCATING = 4,
  WMT_CONNECTING = 5,
  WMT_NO_RIGHTS = 6,
  WMT_MISSING_CODEC = 7,
};

// Types of attribute values.
enum WMAudioAttrType : int32_t {
  WMT_TYPE_DWORD = 0,   // uint32_t
  WMT_TYPE_STRING = 1,  // UTF-16, NUL-terminated
  WMT_TYPE_BINARY = 2,
  WMT_TYPE_BOOL = 3,    // int32_t 0 or 1
};

// The output format record: a wave-format block (little-endian, packed).
#pragma pack(push, 1)
struct WMAudioWaveFormat {
  uint16_t wFormatTag;  // 1 = PCM
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;  // 16
  uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WMAudioWaveFormat) == 18);

class IWMAudioUnknown {
 public:
  virtual int32_t QueryInterface(const void* interfaceId, void** object) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IWMAudioUnknown() = default;
};

// Implemented by the caller. OnSample and OnStatus run on the reader's thread.
class IWMAudioReadCallback : public IWMAudioUnknown {
 public:
  // One decoded block; `timeMs` is its position in the file.
  virtual int32_t OnSample(const uint8_t* data, uint32_t bytes, uint32_t timeMs) = 0;
  // `parameter`: a UTF-16 text for some statuses, else null.
  virtual int32_t OnStatus(int32_t status, int32_t result, const char16_t* parameter) = 0;

 protected:
  ~IWMAudioReadCallback() = default;
};

class IWMAudioReader : public IWMAudioUnknown {
 public:
  virtual int32_t GetAttributeCount(uint16_t* count) = 0;
  // name: a buffer of *nameLength UTF-16 units, which gets the units written (NUL included);
  // value: a buffer of *valueLength bytes, which gets the bytes written. A buffer too small
  // answers WMA_E_INVALIDARG with the lengths needed.
  virtual int32_t GetAttributeByIndex(uint16_t index, char16_t* name, uint16_t* nameLength, int32_t* type,
                                      uint8_t* value, uint16_t* valueLength) = 0;
  // Writes a WMAudioWaveFormat into `format` (at least its size).
  virtual int32_t GetOutputFormat(uint8_t* format, uint32_t size) = 0;
  // Start decoding from the current position; Stop returns once the reader's thread has stopped
  // and no callback runs any more.
  virtual int32_t Start() = 0;
  virtual int32_t Stop() = 0;
  // Moves the position of a stopped reader.
  virtual int32_t Seek(uint32_t milliseconds) = 0;

 protected:
  ~IWMAudioReader() = default;
};

using WMAudioCreateReaderFunc = int32_t (*)(const char16_t* fileName, IWMAudioReadCallback* callback,
                                            IWMAudioReader** reader, uint32_t reserved);
extern "C" WMAUDSDK_EXPORT int32_t WMAudioCreateReader(const char16_t* fileName, IWMAudioReadCallback* callback,
                                                       IWMAudioReader** reader, uint32_t reserved);
