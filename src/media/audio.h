// Sound and song checks (stb_vorbis, qoa, jar_xm and jar_mod, as raylib drives
// them).
#pragma once

#include <cstddef>
#include <memory>

#include "media/bytes.h"

namespace media_check {

bool VorbisCommentInsidePacket(const Bytes& file);
bool QoaFramesInsideDecoder(const Bytes& file);
bool XmSongInsideModule(const Bytes& file);
bool ModTablesInsideSong(const Bytes& file);
// A song that ends as raylib measures it, or loops where it can be cut
bool ModSongEndsOrLoops(const Bytes& file);

// A MOD song that loops by a position jump or a pattern break, cut where it
// loops: a copy that ends there, which raylib measures, plays to its end and
// starts again from the top. Holds nothing for a song that ends by itself,
// or has no room for the two patterns and the position the cut adds
class CutSong {
  public:
    explicit CutSong(const Bytes& file);
    // The song of the file at `path`, when it is a MOD song
    explicit CutSong(const char* path);
    bool Cut() const { return bytes != nullptr; }
    const unsigned char* Data() const { return bytes.get(); }
    std::size_t Size() const { return size; }

  private:
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
};

} // namespace media_check
