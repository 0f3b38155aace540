/*
 * Loads the WMA reader module at run time and acts as its callback object, turning the samples the
 * reader pushes into reads the consumer pulls. The consumer offers a buffer with OfferBuffer and
 * blocks in WaitForData. On the reader's thread, OnSample waits for an offer, copies up to the
 * offered size and marks the data ready, then waits for another offer for the rest of its block.
 * m_lock and m_changed guard the handshake flags m_offered, m_dataReady, m_end and m_stop. Stop
 * releases a blocked OnSample, and Seek stops, seeks, clears the end and ready flags and starts
 * again.
 */
#include "streams/WmaDecoder.h"

#include <dlfcn.h>

#include <cstring>
#include <vector>

#include "Utf16Text.h"
#include "core/FfmpegLogs.h"
#include "core/Paths.h"
#include "core/Trace.h"
#include "core/UserInterface.h"

namespace {

constexpr const char* kSdkFile = "WmAudSDK.so";
constexpr TraceModule kTrace = TraceModule::ISndStreamWMA;

bool NameIs(const std::u16string& name, const char16_t* wanted) { return name == wanted; }

}  // namespace

CWmaDecoder::CWmaDecoder() = default;

CWmaDecoder::~CWmaDecoder() { Shutdown(); }

int32_t CWmaDecoder::QueryInterface(const void*, void** object) {
  // Only the reader's callbacks are used; every interface query fails and clears the output
  // pointer.
  if (object) *object = nullptr;
  return WMA_E_NOINTERFACE;
}

uint32_t CWmaDecoder::AddRef() { return ++m_refs; }

uint32_t CWmaDecoder::Release() {
  uint32_t left = --m_refs;
  // The object deletes itself on the last release and must not be touched afterwards.
  if (left == 0) delete this;
  return left;
}

// A 10000-byte block met by offers of 4096 is copied as 4096, 4096 and 1808 bytes. Each part
// completes one WaitForData, and m_targetSize becomes the count copied.
int32_t CWmaDecoder::OnSample(const uint8_t* data, uint32_t bytes, uint32_t timeMs) {
  std::unique_lock lock(m_lock);
  uint32_t at = 0;
  do {
    m_changed.wait(lock, [&] { return m_offered || m_stop; });
    // Returning 0 here hands the reader success even though the block is discarded.
    if (m_stop) return 0;  // stopping or seeking: the block is dropped
    uint32_t n = std::min(m_targetSize, bytes - at);
    if (m_target && n > 0) std::memcpy(m_target, data + at, n);
    at += n;
    m_targetSize = n;
    m_sampleTime = timeMs;
    m_dataReady = true;
    m_offered = false;
    m_changed.notify_all();
    if (n == 0) break;  // an offer of nothing takes nothing
  } while (at < bytes);
  return 0;
}

int32_t CWmaDecoder::OnStatus(int32_t status, int32_t result, const char16_t*) {
  // Only the listed statuses are traced; the rest pass silently.
  switch (status) {
    case WMT_ERROR: PLYM_TRACE0(kTrace, "OnStatus( WMT_ERROR )\n"); break;
    case WMT_BUFFERING_START: PLYM_TRACE0(kTrace, "OnStatus( WMT_BUFFERING START)\n"); break;
    case WMT_BUFFERING_STOP: PLYM_TRACE0(kTrace, "OnStatus( WMT_BUFFERING STOP)\n"); break;
    case WMT_LOCATING: PLYM_TRACE0(kTrace, "OnStatus( WMT_LOCATING )\n"); break;
    case WMT_CONNECTING: PLYM_TRACE0(kTrace, "OnStatus( WMT_CONNECTING )\n"); break;
    default: break;
  }
  // The end of the file, and an error that ends decoding, both end the stream.
  if (status == WMT_EOF || status == WMT_ERROR) {
    if (status == WMT_EOF) PLYM_TRACE0(kTrace, "OnStatus( WMT_EOF ), set EOF flag \n");
    std::lock_guard lock(m_lock);
    m_end = true;
    m_changed.notify_all();
  }
  return 0;
}

int32_t CWmaDecoder::Open(const std::string& fileName, uint8_t* format, uint32_t formatSize) {
  // The module is loaded on the first Open and kept until Shutdown. A missing module or entry
  // point gives 1, a failing reader call its negative result, and success 0.
  if (!m_library) {
    std::string path = plym::FindResource(kSdkFile);
    if (!path.empty()) m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_library) plym::RouteFfmpegLogsOnceLoaded();  // the reader module brings FFmpeg along
    if (!m_library) {
      PLYM_TRACE0(kTrace, "Could not find the WmAudSDK.DLL file\n");
      plym::UI().ShowMessage("Could not find the WMA reader module WmAudSDK.so", plym::MessageKind::Error);
      return 1;
    }
  }
  auto create = reinterpret_cast<WMAudioCreateReaderFunc>(dlsym(m_library, "WMAudioCreateReader"));
  if (!create) {
    PLYM_TRACE0(kTrace, "Could not access the WMAudioCreateReader function\n");
    return 1;
  }
  std::u16string wide = utf16text::FromUtf8(fileName);
  {
    std::lock_guard lock(m_lock);
    // The flags are cleared before the reader is created, so nothing from a previous file carries
    // over.
    m_end = m_stop = m_dataReady = m_offered = false;
  }
  int32_t hr = create(wide.c_str(), this, &m_reader, 0);
  if (hr < 0 || !m_reader) {
    PLYM_TRACE0(kTrace, "failed to create audio reader (hr=%#X) \n", unsigned(hr));
    m_reader = nullptr;
    // A success code that comes with no reader is reported as WMA_E_FAIL.
    return hr < 0 ? hr : WMA_E_FAIL;
  }
  // Attributes are read before the format, so m_durationMs and m_bitRate are set when Open
  // returns.
  if ((hr = ReadAttributes()) < 0) return hr;
  if ((hr = m_reader->GetOutputFormat(format, formatSize)) < 0) {
    PLYM_TRACE0(kTrace, "failed GetOutputFormat(), hr=0x%lX\n", static_cast<unsigned long>(uint32_t(hr)));
    return hr;
  }
  if ((hr = m_reader->Start()) < 0) PLYM_TRACE0(kTrace, "failed Start(), hr=0x%lX\n", static_cast<unsigned long>(uint32_t(hr)));
  return hr < 0 ? hr : 0;
}

int32_t CWmaDecoder::ReadAttributes() {
  uint16_t count = 0;
  int32_t hr = m_reader->GetAttributeCount(&count);
  if (hr < 0) {
    PLYM_TRACE0(kTrace, " GetAttributeCount Faied %x\n", unsigned(hr));
    return hr;
  }
  m_sampleTime = 0;
  for (uint16_t i = 0; i < count; ++i) {
    // 1024 bytes for the name and 512 for the value; a longer one is read again at its size.
    std::vector<char16_t> name(512);
    std::vector<uint8_t> value(512);
    uint16_t nameLength = uint16_t(name.size()), valueLength = uint16_t(value.size());
    int32_t type = 0;
    hr = m_reader->GetAttributeByIndex(i, name.data(), &nameLength, &type, value.data(), &valueLength);
    // The call is retried once with buffers grown to the lengths the reader reported.
    if (hr == WMA_E_INVALIDARG && (nameLength > name.size() || valueLength > value.size())) {
      name.resize(std::max<size_t>(nameLength, name.size()));
      value.resize(std::max<size_t>(valueLength, value.size()));
      nameLength = uint16_t(name.size());
      valueLength = uint16_t(value.size());
      hr = m_reader->GetAttributeByIndex(i, name.data(), &nameLength, &type, value.data(), &valueLength);
    }
    // Attributes the reader does not implement are skipped; any other error aborts Open.
    if (hr == WMA_E_NOTIMPL) continue;
    if (hr < 0) return hr;
    // The name is capped at the buffer and its trailing nulls are dropped, so the comparison with
    // u"Duration" or u"Bitrate" matches.
    std::u16string attribute(name.data(), std::min<size_t>(nameLength, name.size()));
    while (!attribute.empty() && attribute.back() == 0) attribute.pop_back();
    uint32_t number = 0;
    // The first four bytes give the value of DWORD and BOOL attributes.
    if (valueLength >= 4) std::memcpy(&number, value.data(), 4);
    if (type == WMT_TYPE_DWORD && NameIs(attribute, u"Duration")) m_durationMs = number;
    if (type == WMT_TYPE_DWORD && NameIs(attribute, u"Bitrate")) m_bitRate = int(number);
    std::string nameText = utf16text::ToUtf8(attribute);
    switch (type) {
      case WMT_TYPE_DWORD: PLYM_TRACE0(kTrace, "%s:  %u\n", nameText.c_str(), number); break;
      case WMT_TYPE_STRING: {
        // valueLength counts bytes, so it is halved to get UTF-16 units.
        std::u16string text(reinterpret_cast<const char16_t*>(value.data()), valueLength / 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        PLYM_TRACE0(kTrace, "%s:   %s\n", nameText.c_str(), utf16text::ToUtf8(text).c_str());
        break;
      }
      case WMT_TYPE_BINARY: PLYM_TRACE0(kTrace, "%s:   Type = Binary of Length %d\n", nameText.c_str(), valueLength); break;
      case WMT_TYPE_BOOL: PLYM_TRACE0(kTrace, "%s:   %s\n", nameText.c_str(), number ? "true" : "false"); break;
      default: break;
    }
  }
  return 0;
}

void CWmaDecoder::OfferBuffer(uint8_t* buffer, uint32_t size) {
  std::lock_guard lock(m_lock);
  m_target = buffer;
  m_targetSize = size;
  // The ready flag is cleared so that WaitForData waits for fresh data rather than the last block.
  m_dataReady = false;
  m_offered = true;
  m_changed.notify_all();
}

long CWmaDecoder::WaitForData() {
  std::unique_lock lock(m_lock);
  m_changed.wait(lock, [&] { return m_dataReady || m_end || m_stop; });
  // The count of bytes copied into the offered buffer, or 0 when the stream ended or stopped with
  // nothing ready.
  long got = m_dataReady ? long(m_targetSize) : 0;
  // Nothing stays offered: the buffer belongs to the caller again.
  m_offered = false;
  m_target = nullptr;
  return got;
}

uint32_t CWmaDecoder::BytesCopied() const {
  std::lock_guard lock(m_lock);
  return m_targetSize;
}

bool CWmaDecoder::EndOfFile() const {
  std::lock_guard lock(m_lock);
  return m_end;
}

bool CWmaDecoder::DataReady() const {
  std::lock_guard lock(m_lock);
  return m_dataReady;
}

void CWmaDecoder::Stop() {
  {
    std::lock_guard lock(m_lock);
    // The flags are set under the lock before the reader is told to stop, so an OnSample blocked
    // on an offer returns and drops its block.
    m_stop = true;
    m_offered = false;
    m_target = nullptr;
    m_targetSize = 0;
    m_changed.notify_all();
  }
  if (m_reader) m_reader->Stop();
}

void CWmaDecoder::Start() {
  {
    std::lock_guard lock(m_lock);
    m_stop = false;
  }
  if (m_reader) m_reader->Start();
}

void CWmaDecoder::Seek(uint32_t milliseconds) {
  if (!m_reader) return;
  // The order matters: stop to release OnSample, seek, clear the end and ready flags left by the
  // old position, then restart at the new one.
  Stop();
  m_reader->Seek(milliseconds);
  {
    std::lock_guard lock(m_lock);
    m_end = false;
    m_dataReady = false;
  }
  m_sampleTime = milliseconds;
  Start();
}

void CWmaDecoder::Shutdown() {
  if (m_reader) {
    Stop();
    IWMAudioReader* reader = m_reader;
    // m_reader is cleared before Release, which may destroy the reader. The module is closed only
    // after that, because the reader's code lives in it.
    m_reader = nullptr;
    reader->Release();
  }
  if (m_library) {
    dlclose(m_library);
    m_library = nullptr;
  }
}
