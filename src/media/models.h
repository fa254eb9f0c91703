// Model checks (tinyobj, cgltf, m3d and raylib's IQM and VOX readers): whether
// a model keeps its reader inside the file and the arrays it builds.
#pragma once

#include "media/bytes.h"

namespace media_check {

// An OBJ is checked with the material library it names, found beside it
bool ObjNamesInsideLines(const Bytes& file);
bool ObjFacesInsideArrays(const Bytes& file, const char* path);
// A glTF document is checked with the buffers it names, found beside it
bool GltfAccessorsInsideBuffers(const Bytes& file, const char* path);
bool M3dHeaderInsideFile(const Bytes& file);
bool M3dStreamEndsInsideModel(const Bytes& file);
bool M3dFacesInsideVertexList(const Bytes& file);
bool IqmArraysInsideFile(const Bytes& file);
bool VoxChunksInsideFile(const Bytes& file);

} // namespace media_check
