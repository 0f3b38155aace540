/* The AAC encoder interface exported by libfaac.so: open an encoder for a rate and channel count,
 * adjust its configuration record, then encode blocks of 16-bit interleaved samples into ADTS
 * frames. A call with no samples flushes the encoder's delay; after it the encoder takes no more.
 * Every call returns at most the maximum output size that AacEncOpen reported. */
#ifndef PLYM_AACENC_H
#define PLYM_AACENC_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* AacConfiguration.mpegVersion */
#define AAC_MPEG4 0
#define AAC_MPEG2 1
/* AacConfiguration.objectType */
#define AAC_MAIN 0
#define AAC_LOW 1
#define AAC_SSR 2
#define AAC_LTP 3

/* The fields are 32-bit and in this order. */
typedef struct {
  int32_t mpegVersion;  /* in the ADTS header */
  int32_t objectType;   /* SSR is encoded as low complexity */
  int32_t allowMidSide; /* mid/side stereo where it pays */
  int32_t useLfe;       /* no effect: the encoder takes mono and stereo only */
  int32_t useTns;       /* temporal noise shaping */
  int32_t bitRate;      /* per channel, bit/s */
  int32_t bandWidth;    /* Hz */
} AacConfiguration;

typedef void* AacEncHandle;

/* Null when the rate or channel count cannot be encoded. */
typedef AacEncHandle (*AACENC_OPEN)(unsigned long sampleRate, unsigned int channels, unsigned long* inputSamples,
                                    unsigned long* maxOutputBytes);
/* The encoder's own record: changes take effect with AacEncSetConfiguration. */
typedef AacConfiguration* (*AACENC_GETCONFIGURATION)(AacEncHandle handle);
/* 1 when the configuration is taken, 0 when it is refused. */
typedef int (*AACENC_SETCONFIGURATION)(AacEncHandle handle, AacConfiguration* configuration);
/* Encodes `samples` 16-bit values (at most inputSamples); 0 values flush. The number of bytes
 * written to `output`, or -1 on failure. */
typedef int (*AACENC_ENCODE)(AacEncHandle handle, const int16_t* input, unsigned int samples, unsigned char* output,
                             unsigned int outputSize);
typedef void (*AACENC_CLOSE)(AacEncHandle handle);

#ifdef __cplusplus
}
#endif

#endif
