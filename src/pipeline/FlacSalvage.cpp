/*
 * Cuts a FLAC file back to its last frame that decodes cleanly, then fixes its stream information
 * to match. libFLAC decodes the file one frame at a time, and the byte position and sample count
 * are recorded after each frame that passes. The file is truncated at that position. Its
 * STREAMINFO block is then rewritten with the kept sample count and a zeroed MD5. The Walk record
 * is the only state the decoder callbacks share with the loop: OnFrame adds up block sizes and
 * OnError sets the flag that ends the walk.
 */
#include "pipeline/FlacSalvage.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_decoder.h>
#include <unistd.h>

#include <cstring>

namespace {

// Reached from the callbacks through the client data pointer; samples is the sum of the block
// sizes of the frames decoded so far.
struct Walk {
  uint64_t samples = 0;
  bool error = false;
};

FLAC__StreamDecoderWriteStatus OnFrame(const FLAC__StreamDecoder*, const FLAC__Frame* frame, const FLAC__int32* const[],
                                       void* data) {
  static_cast<Walk*>(data)->samples += frame->header.blocksize;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void OnError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data) {
  static_cast<Walk*>(data)->error = true;
}

}  // namespace

bool SalvageFlacFile(const std::string& path) {
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  if (!decoder) return false;
  // Only the frame structure matters here: no MD5 (it cannot match a cut stream).
  FLAC__stream_decoder_set_md5_checking(decoder, false);
  Walk walk;
  if (FLAC__stream_decoder_init_file(decoder, path.c_str(), OnFrame, nullptr, OnError, &walk) !=
      FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    FLAC__stream_decoder_delete(decoder);
    return false;
  }
  // A metadata error also fails the salvage, since the STREAMINFO block is what gets rewritten
  // below.
  bool ok = FLAC__stream_decoder_process_until_end_of_metadata(decoder) && !walk.error;
  FLAC__uint64 goodEnd = 0;
  uint64_t goodSamples = 0;
  // goodEnd starts at the end of the metadata, so a file whose first frame is already broken is
  // cut to its metadata alone, with a sample count of 0.
  if (ok) FLAC__stream_decoder_get_decode_position(decoder, &goodEnd);
  while (ok) {
    // The position is read only after a frame passes, so a failing frame leaves goodEnd and
    // goodSamples at the frame before it. With three whole frames and a cut fourth, the cut falls
    // right after frame three and the count is the sum of three block sizes.
    if (!FLAC__stream_decoder_process_single(decoder) || walk.error) break;
    if (FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
    FLAC__uint64 position = 0;
    if (!FLAC__stream_decoder_get_decode_position(decoder, &position)) break;
    goodEnd = position;
    goodSamples = walk.samples;
  }
  FLAC__stream_decoder_finish(decoder);
  FLAC__stream_decoder_delete(decoder);
  // A goodEnd of 0 means no decode position was ever obtained, and the file is left as it is.
  if (!ok || goodEnd == 0 || truncate(path.c_str(), off_t(goodEnd)) != 0) return false;

  // The stream information must describe what is left: its sample count, and no checksum.
  FLAC__Metadata_SimpleIterator* it = FLAC__metadata_simple_iterator_new();
  if (!it) return false;
  bool fixed = false;
  if (FLAC__metadata_simple_iterator_init(it, path.c_str(), false, false)) {
    if (FLAC__StreamMetadata* info = FLAC__metadata_simple_iterator_get_block(it)) {
      // Only a first block of type STREAMINFO is rewritten; otherwise fixed stays false and the
      // file, although already cut, is reported as not valid.
      if (info->type == FLAC__METADATA_TYPE_STREAMINFO) {
        info->data.stream_info.total_samples = goodSamples;
        std::memset(info->data.stream_info.md5sum, 0, sizeof info->data.stream_info.md5sum);
        fixed = FLAC__metadata_simple_iterator_set_block(it, info, false);
      }
      FLAC__metadata_object_delete(info);
    }
  }
  FLAC__metadata_simple_iterator_delete(it);
  return fixed;
}
