// The encoder interface: every output format is written by an object derived from CEncoder.
//
// Calling order for every caller:
//   1. CreateEncoderObject(id)            null: no such encoder here
//   2. optionally set m_dNormFactor and m_nReservedTagBytes
//   3. InitEncoder(&task)                 non-zero status stops the job
//   4. if m_bChunkSupport: OpenStream(nameWithoutExtension, rate, channels), then EncodeChunk(buf, n)
//      with 0 < n <= m_dwInBufferSize until the input ends (the last call may be short), then
//      CloseStream(); otherwise write a WAV file and call DosEncode
//   5. DeInitEncoder(), then destroy the object
//
// Samples at the interface are signed 16-bit PCM in machine byte order, channels interleaved left
// then right; a sample count counts 16-bit values, so one stereo frame is two samples. EncodeChunk
// may overwrite the caller's buffer (the downmix runs in place).
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "encoders/EncoderTask.h"

class CResampler;

// Status codes of the encoder operations.
inline constexpr int MIVU_OK = 0;
inline constexpr int MIVU_ERROR = 1;
inline constexpr int MIVU_FILEOPEN_ERROR = 2;   // output not creatable (or not to be overwritten)
inline constexpr int MIVU_FILEWRITE_ERROR = 6;  // fewer encoded bytes written than produced
inline constexpr int MIVU_OUTOFMEMORY = 7;

// Encoder type IDs, as stored in the settings (EncoderType, RecordEncoderType).
enum EncoderId : int {
  ENCODER_WAV_FIXED = -1,  // 16-bit PCM WAV at the stream's own rate and channels; settings of 10
  ENCODER_LAME_DLL = 0,
  ENCODER_DOS = 1,
  ENCODER_WINCODEC_MP3 = 2,
  ENCODER_BLADE_DLL = 3,
  ENCODER_MP2_DLL = 4,
  ENCODER_DOS_VQF = 5,
  ENCODER_DOS_AAC = 6,
  ENCODER_WMA8_DLL = 7,
  ENCODER_DOS_PSYTEL = 8,
  ENCODER_DOS_XING = 9,
  ENCODER_WAV = 10,
  ENCODER_FAAC_DLL = 11,
  ENCODER_VORBIS_DLL = 12,
  ENCODER_GOGO_DLL = 13,
  ENCODER_DOS_MPP = 14,
  ENCODER_APE_DLL = 15,
  ENCODER_NTTVQF_DLL = 16,
  ENCODER_FLAC_DLL = 17,
  ENCODER_OPUS = 18,
  ENCODER_ALAC = 19,
};
inline constexpr int kFirstEncoderId = -1;
inline constexpr int kLastEncoderId = 19;

class CEncoder {
 public:
  CEncoder();
  virtual ~CEncoder();
  CEncoder(const CEncoder&) = delete;
  CEncoder& operator=(const CEncoder&) = delete;

  // The number of the encoder's settings page (dialog); the front end builds the page for it.
  virtual int GetSettingsPage() = 0;
  virtual void SaveSettings();
  virtual void LoadSettings();
  // Records the task and sets its m_strOutFile to output dir + base name + "." + extension.
  virtual int InitEncoder(CEncoderTask* pTask);
  // strFileName is the output name without extension.
  virtual int OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) = 0;
  virtual int EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) = 0;
  virtual int CloseStream() = 0;
  virtual int DeInitEncoder() = 0;
  // Encodes a finished WAV file with an external program; only the external encoders have it.
  virtual int DosEncode(const std::string& strInFileName, const std::string& strOutFileName,
                        const std::string& strOutBaseName, const std::string& strOutDir,
                        std::atomic<int>* pnPercent, const std::atomic<bool>* pbAbort);
  virtual bool GetOutputStereo() const { return nMode != 1; }
  virtual bool GetInputStereo() const { return m_nInputChannels == 2; }

  // Accessors.
  const std::string& GetEncoderName() const { return m_strEncoderName; }
  const std::string& GetExtension() const { return strExtention; }
  const std::string& GetDllName() const { return m_strDllName; }
  int GetID() const { return m_nEncoderID; }
  bool GetChunkSupport() const { return m_bChunkSupport; }
  bool GetOnTheFlyEncoding() const { return bOnTheFlyEncoding; }
  bool GetRiffWavSupport() const { return m_bRiffWavSupport; }
  bool GetId3V1Support() const { return m_bId3V1Support; }
  bool GetId3V2Support() const { return m_bId3V2Support; }
  bool IsAvailable() const { return m_bAvailable; }
  // False for an encoder whose library keeps one encoding state for the whole process: jobs then
  // encode with it one file at a time.
  bool GetSeveralAtOnce() const { return m_bSeveralAtOnce; }
  uint32_t GetInBufferSize() const { return m_dwInBufferSize; }
  void SetNormFactor(double factor) { m_dNormFactor = factor; }
  void SetReservedTagBytes(int n) { m_nReservedTagBytes = n; }
  // The job's abort request. Encoders that wait on something outside this process (an external
  // program) poll it, so an abort never waits for them.
  void SetAbortFlag(const std::atomic<bool>* pbAbort) { m_pbAbort = pbAbort; }
  // Why the last operation failed, for the job's status record; empty when no encoder detail is
  // known.
  const std::string& GetLastError() const { return m_strLastError; }
  // "EncoderSetting_%02d" of m_nEncoderID.
  std::string GetSettingsSection() const;

  // Members and settings (the settings are stored under their member names).
  bool m_bChunkSupport = false;
  bool bOnTheFlyEncoding = false;
  bool m_bSeveralAtOnce = true;
  std::unique_ptr<uint8_t[]> m_pOutBuffer;
  FILE* m_fpOut = nullptr;
  uint32_t m_dwOutBufferSize = 0;
  std::unique_ptr<int16_t[]> m_pInBuffer;
  uint32_t m_dwInBufferSize = 0;
  std::string m_strEncoderName = "Not Assigned";
  std::string m_strDllName;
  std::string strUser1, strUser2;
  int nBitRate = 128, nMaxBitRate = 224, nMinBitRate = 96;
  int nSampleRate = 44100, nOutSampleRate = 44100;
  int m_nInputChannels = 2;
  int nMode = 0;
  int nUser1 = 0, nUser2 = 0;
  int bPrivate = 0, bCopyRight = 0, bOriginal = 0, bCRC = 0;
  int m_nEncoderID = -1;
  std::string strExtention;
  bool m_bRiffWavSupport = false;
  int nVersion = 0;
  // A rate change of the conditioned samples (from the stream's rate to the rate written): when
  // the two differ, InitInputStream sets up a band-limited resampler. 0 means no change.
  int m_nConvertFromRate = 0, m_nConvertToRate = 0;
  bool m_bDownMixToMono = false;
  bool m_bUpMixToStereo = false;
  CEncoderTask* m_pTask = nullptr;
  bool m_bId3V1Support = false, m_bId3V2Support = false;
  int m_nReservedTagBytes = 0;
  double m_dNormFactor = 1.0;
  bool m_bAvailable = true;
  const std::atomic<bool>* m_pbAbort = nullptr;
  std::string m_strLastError;

 protected:
  // Allocates m_pInBuffer of m_dwInBufferSize values (more when a rate change may give more) and
  // sets up the rate change; halves m_dwInBufferSize when upmixing (the caller's samples double).
  // MIVU_OUTOFMEMORY when an allocation fails, MIVU_ERROR when the rates cannot be converted.
  int InitInputStream();
  // Conditions one chunk (downmix in place, upmix, rate change, normalization factor) into
  // m_pInBuffer; returns the number of values now there. With a rate change that number varies
  // from chunk to chunk (0 too; never more than the rate ratio allows for a full chunk), and the
  // last samples come from DrainInput once the input has ended.
  uint32_t ProcessInput(int16_t* pbsInSamples, uint32_t dwNumSamples);
  // After the last chunk: conditions what the rate change still holds into m_pInBuffer; call until
  // it returns 0.
  uint32_t DrainInput();
  // The channels of the conditioned samples: after a downmix one, after an upmix two.
  int ConditionedChannels() const;
  // The shared bodies: close the output file / also free both buffers.
  int BaseCloseStream();
  int BaseDeInitEncoder();

 private:
  // Applies the normalization factor (or copies) `n` values of `source` into m_pInBuffer.
  uint32_t Scale(const int16_t* source, uint32_t n);

  std::unique_ptr<CResampler> m_pResampler;
  std::unique_ptr<int16_t[]> m_pResampled;
  uint32_t m_dwResampledFrames = 0;  // room of m_pResampled in frames
};

// A new encoder object for the ID, or null when the ID names no encoder in this build.
std::unique_ptr<CEncoder> CreateEncoderObject(int nEncoderID);

// Loads a stand-in module with the three-step search (folder, folder/subFolder,
// folder/subFolder/Release) over the program directory and then the other resource folders.
// subFolder may use '\' or '/'. Returns the handle, or null; with bReport a failure shows
// message 3135 with the file name.
void* LoadEncoderDll(const std::string& strFileName, const std::string& strSubFolder, bool bReport);
void UnloadEncoderDll(void* handle);
// An exported function of a loaded module as the given function pointer type; null when missing.
void* EncoderDllSymbol(void* handle, const char* name);
template <typename F>
bool ResolveDllFunction(void* handle, const char* name, F& function) {
  function = reinterpret_cast<F>(EncoderDllSymbol(handle, name));
  return function != nullptr;
}
