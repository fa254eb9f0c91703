// Sound and song checks (stb_vorbis, qoa, jar_xm and jar_mod, as raylib drives
// them).
#pragma once

#include "media/bytes.h"

namespace media_check {

bool VorbisCommentInsidePacket(const Bytes& file);
bool QoaFramesInsideDecoder(const Bytes& file);
bool XmSongInsideModule(const Bytes& file);
bool ModTablesInsideSong(const Bytes& file);
bool ModSongReachesItsEnd(const Bytes& file);

} // namespace media_check
