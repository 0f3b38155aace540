// Ogg Opus output (ID 18) through libopusenc: bit rate with VBR, constrained VBR or CBR,
// complexity, frame duration and application; the album fields as OpusTags. The library writes
// the pre-skip into the header and trims the last page, so tracks play back gaplessly.
#pragma once
#include "encoders/Encode.h"

struct OggOpusEnc;

class CEncoderOpus : public CEncoder {
 public:
  // nUser1: how the bit rate is held.
  enum BitRateMode { kVbr = 0, kConstrainedVbr = 1, kCbr = 2 };
  // strUser1: the application the encoder tunes for.
  static constexpr const char* kApplications[] = {"audio", "voip", "lowdelay"};
  // nVersion indexes the frame durations, in tenths of a millisecond.
  static constexpr int kFrameTenthsMs[] = {25, 50, 100, 200, 400, 600};

  CEncoderOpus();
  ~CEncoderOpus() override;

  int GetSettingsPage() override { return 3790; }
  int OpenStream(const std::string& strFileName, int nSampleRate, int nChannels) override;
  int EncodeChunk(int16_t* pbsInSamples, uint32_t dwNumSamples) override;
  int CloseStream() override;
  int DeInitEncoder() override { return BaseDeInitEncoder(); }

  // The bit rate in bit/s within what Opus offers (6 .. 510 kbit/s).
  int BitRate() const;

 private:
  static int Write(void* user, const unsigned char* data, int length);
  static int Close(void* user);
  void Fail(const std::string& why);

  OggOpusEnc* m_pEncoder = nullptr;
  int m_nOutChannels = 2;
  bool m_bWriteFailed = false;
};
