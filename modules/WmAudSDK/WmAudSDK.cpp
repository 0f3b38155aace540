// WmAudSDK.so: the Windows Media audio reader over FFmpeg. A reader decodes its file on a thread of
// its own and pushes 16-bit PCM blocks to the caller's callback, then reports the end of the file.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FfmpegDecoder.h"
#include "Utf16Text.h"
#include "WmAudSDK.h"

namespace {

// Largest block handed to OnSample: what a consumer offers per read is larger.
constexpr size_t kMaxSampleBytes = 65536;

// One reader attribute: its name, a type code and the value bytes exactly as GetAttributeByIndex
// copies them out.
struct Attribute {
  std::u16string name;
  int32_t type;
  std::vector<uint8_t> value;
};

// Four bytes in the host's byte order.
Attribute NumberAttribute(const char16_t* name, uint32_t v) {
  Attribute a{name, WMT_TYPE_DWORD, std::vector<uint8_t>(4)};
  std::memcpy(a.value.data(), &v, 4);
  return a;
}

// Stored as a four-byte 0 or 1 with only the type code changed.
Attribute BoolAttribute(const char16_t* name, bool v) {
  Attribute a = NumberAttribute(name, v ? 1 : 0);
  a.type = WMT_TYPE_BOOL;
  return a;
}

// The value is UTF-16 including its terminator, so "Rock" takes (4 + 1) * 2 = 10 bytes.
Attribute TextAttribute(const std::u16string& name, const std::string& utf8) {
  std::u16string v = utf16text::FromUtf8(utf8);
  Attribute a{name, WMT_TYPE_STRING, std::vector<uint8_t>((v.size() + 1) * 2)};
  std::memcpy(a.value.data(), v.c_str(), a.value.size());
  return a;
}

// Tags as the Windows Media attributes name them.
const struct {
  const char* tag;
  const char16_t* attribute;
} kTagNames[] = {
    {"title", u"Title"},         {"artist", u"Author"},   {"album", u"WM/AlbumTitle"},
    {"genre", u"WM/Genre"},      {"date", u"WM/Year"},    {"track", u"WM/TrackNumber"},
    {"album_artist", u"WM/AlbumArtist"}, {"comment", u"Description"}, {"copyright", u"Copyright"},
};

// A reference-counted reader that starts with one reference and holds one on the callback. Open
// fills the attribute list once; Start runs Run on a thread of its own until the end, an error or
// Stop; Seek works only while no thread exists.
class Reader final : public IWMAudioReader {
 public:
  Reader(IWMAudioReadCallback* callback) : m_callback(callback) { m_callback->AddRef(); }

  // Attributes come in a fixed order: Duration, Bitrate, Seekable, then each tag in kTagNames
  // order that the file has.
  bool Open(const std::string& path) {
    if (!m_decoder.Open(path)) return false;
    m_attributes.push_back(NumberAttribute(u"Duration", uint32_t(m_decoder.DurationMs())));
    m_attributes.push_back(NumberAttribute(u"Bitrate", uint32_t(m_decoder.BitRate())));
    m_attributes.push_back(BoolAttribute(u"Seekable", m_decoder.Seekable()));
    for (const auto& t : kTagNames) {
      auto it = m_decoder.Tags().find(t.tag);
      if (it != m_decoder.Tags().end()) m_attributes.push_back(TextAttribute(t.attribute, it->second));
    }
    return true;
  }

  // No other interfaces are offered.
  int32_t QueryInterface(const void*, void** object) override {
    if (object) *object = nullptr;
    return WMA_E_NOINTERFACE;
  }
  uint32_t AddRef() override { return ++m_refs; }
  // The last Release deletes the reader, and the destructor stops its thread first.
  uint32_t Release() override {
    uint32_t left = --m_refs;
    if (left == 0) delete this;
    return left;
  }

  int32_t GetAttributeCount(uint16_t* count) override {
    if (!count) return WMA_E_POINTER;
    *count = uint16_t(m_attributes.size());
    return WMA_S_OK;
  }

  // Sizes are written back even when the copy fails: with null buffers or short lengths the caller
  // gets the type, the name length in characters with terminator and the value length in bytes,
  // plus WMA_E_INVALIDARG, and can call again.
  int32_t GetAttributeByIndex(uint16_t index, char16_t* name, uint16_t* nameLength, int32_t* type, uint8_t* value,
                              uint16_t* valueLength) override {
    if (index >= m_attributes.size()) return WMA_E_INVALIDARG;
    if (!nameLength || !type || !valueLength) return WMA_E_POINTER;
    const Attribute& a = m_attributes[index];
    uint16_t needName = uint16_t(a.name.size() + 1), needValue = uint16_t(a.value.size());
    bool fits = name && value && *nameLength >= needName && *valueLength >= needValue;
    *type = a.type;
    *nameLength = needName;
    *valueLength = needValue;
    if (!fits) return WMA_E_INVALIDARG;
    std::memcpy(name, a.name.c_str(), needName * sizeof(char16_t));
    std::memcpy(value, a.value.data(), needValue);
    return WMA_S_OK;
  }

  // The output is always 16-bit PCM at the decoder's rate and channel count: stereo at 44100 Hz
  // gives block align 4 and 176400 bytes a second.
  int32_t GetOutputFormat(uint8_t* format, uint32_t size) override {
    if (!format || size < sizeof(WMAudioWaveFormat)) return WMA_E_INVALIDARG;
    WMAudioWaveFormat f{};
    f.wFormatTag = 1;
    f.nChannels = uint16_t(m_decoder.Channels());
    f.nSamplesPerSec = uint32_t(m_decoder.SampleRate());
    f.nBlockAlign = uint16_t(f.nChannels * 2);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    f.wBitsPerSample = 16;
    std::memcpy(format, &f, sizeof f);
    return WMA_S_OK;
  }

  int32_t Start() override {
    std::lock_guard lock(m_control);
    // A thread that has run to the end stays joinable until Stop joins it, so Start does nothing
    // until then.
    if (m_thread.joinable()) return WMA_S_OK;
    m_stop = false;
    m_thread = std::thread([this] { Run(); });
    return WMA_S_OK;
  }

  int32_t Stop() override {
    std::lock_guard lock(m_control);
    m_stop = true;
    // Called from the reader's own thread, for instance from a callback, it only raises the flag,
    // because joining itself would fail.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    return WMA_S_OK;
  }

  int32_t Seek(uint32_t milliseconds) override {
    std::lock_guard lock(m_control);
    // Clearing m_ended lets the next Start decode again from the new position.
    if (m_thread.joinable()) return WMA_E_FAIL;  // seek a stopped reader only
    m_ended = false;
    return m_decoder.SeekMs(milliseconds) ? WMA_S_OK : WMA_E_FAIL;
  }

 private:
  // Private, so only Release can destroy a reader.
  ~Reader() {
    Stop();
    m_callback->Release();
  }

  // Decodes until stopped, reporting WMT_ERROR or WMT_EOF at the end; once ended it returns at
  // once, so a second Start sends no second EOF. The position is read before Next, so each block
  // is stamped with its start time.
  void Run() {
    if (m_ended) return;
    std::vector<uint8_t> pcm;
    while (!m_stop) {
      uint32_t time = uint32_t(m_decoder.PositionMs());
      ffdecode::FfmpegDecoder::Result r = m_decoder.Next(pcm);
      if (r == ffdecode::FfmpegDecoder::Result::Error) {
        m_callback->OnStatus(WMT_ERROR, WMA_E_FAIL, nullptr);
        m_ended = true;
        break;
      }
      if (r == ffdecode::FfmpegDecoder::Result::End) {
        m_ended = true;
        m_callback->OnStatus(WMT_EOF, WMA_S_OK, nullptr);
        break;
      }
      // A 150000-byte block goes out as 65536, 65536 and 18928 bytes, all with the same time.
      for (size_t at = 0; at < pcm.size() && !m_stop; at += kMaxSampleBytes) {
        size_t n = std::min(kMaxSampleBytes, pcm.size() - at);
        m_callback->OnSample(pcm.data() + at, uint32_t(n), time);
      }
    }
  }

  IWMAudioReadCallback* m_callback;
  // The creator's reference.
  std::atomic<uint32_t> m_refs{1};
  ffdecode::FfmpegDecoder m_decoder;
  std::vector<Attribute> m_attributes;
  std::mutex m_control;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  // Written by the reader thread and by Seek, which runs only when no thread exists.
  bool m_ended = false;
};

}  // namespace

// Converts the UTF-16 name to UTF-8 and opens it; any open failure releases the reader and reports
// WMA_E_FILE_NOT_FOUND. reserved is not used.
extern "C" WMAUDSDK_EXPORT int32_t WMAudioCreateReader(const char16_t* fileName, IWMAudioReadCallback* callback,
                                                       IWMAudioReader** reader, uint32_t reserved) {
  if (!fileName || !callback || !reader) return WMA_E_POINTER;
  *reader = nullptr;
  auto* r = new (std::nothrow) Reader(callback);
  if (!r) return WMA_E_FAIL;
  if (!r->Open(utf16text::ToUtf8(fileName))) {
    r->Release();
    return WMA_E_FILE_NOT_FOUND;
  }
  *reader = r;
  return WMA_S_OK;
}
