// Joins the frames of one track's FLAC stream, encoded in pieces by separate encoders, into one
// stream: the frames keep their bytes except the frame number (renumbered on from the pieces
// before, which may change its coded length) and the two checksums over it; the stream information
// gets the joined stream's sample count, frame sizes and the MD5 of the whole audio.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The frames of one piece, back to back in a file, with each frame's length. Every piece but the
// last must hold whole blocks only (frames of the stream's fixed block size).
struct FlacPiece {
  std::string file;
  std::vector<uint32_t> frameBytes;
  uint64_t samples = 0;  // samples per channel the frames hold
};

// Writes `out`: the metadata blocks of `header` (a FLAC stream that starts with the stream
// information, as the encoder writes it; frames after its metadata are ignored), with that
// information set for the joined frames and `md5`, then the frames of every piece, numbered on.
// `out` may name `header`. False with the reason; the frames are checked (sync, numbering, block
// sizes, sample count, checksums) before they are written, so pieces cut at the wrong place are refused.
bool JoinFlacPieces(const std::string& header, const std::vector<FlacPiece>& pieces,
                    const std::array<uint8_t, 16>& md5, const std::string& out, std::string* error);

// The frame with its number set to `number` (a fixed-block-size frame, checked as above, whose
// own number is `expected`); false when the frame is not one.
bool RenumberFlacFrame(const uint8_t* frame, size_t bytes, uint32_t expected, uint32_t number,
                       std::vector<uint8_t>& renumbered, uint32_t* blockSize, std::string* error);
