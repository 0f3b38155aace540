// A full disk, made with a file-size limit: every encoder reports the failed write instead of
// finishing as if the file were complete.
#include <signal.h>
#include <sys/resource.h>

#include "encoders/EncoderTestSupport.h"

namespace plym::test {
namespace {

// Limits the size of files this process writes; writes beyond fail with EFBIG instead of a signal.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    m_oldHandler = signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &m_old);
    rlimit limit = m_old;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &m_old);
    signal(SIGXFSZ, m_oldHandler);
  }

 private:
  rlimit m_old{};
  sighandler_t m_oldHandler;
};

class FullDiskTest : public EncoderTest {};

TEST_F(FullDiskTest, WriteFailuresAreReported) {
  struct Case {
    int id;
    int status;  // the first failure the calling order sees
  } cases[] = {
      {ENCODER_WAV, MIVU_ERROR},       {ENCODER_LAME_DLL, MIVU_FILEWRITE_ERROR},
      {ENCODER_MP2_DLL, MIVU_FILEWRITE_ERROR}, {ENCODER_VORBIS_DLL, MIVU_FILEWRITE_ERROR},
      {ENCODER_FLAC_DLL, MIVU_ERROR},
  };
  const Samples in = Noise(44100 * 8, 2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    auto enc = CreateEncoderObject(c.id);
    ASSERT_TRUE(enc);
    int status;
    {
      ScopedFileSizeLimit limit(32 * 1024);
      status = EncodeAll(*enc, Out("full" + std::to_string(c.id)), 44100, 2, in);
    }
    EXPECT_EQ(status, c.status);
  }
}

}  // namespace
}  // namespace plym::test
