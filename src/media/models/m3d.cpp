// M3D (m3d, as raylib's LoadM3D drives it): the header, a compressed model's
// zlib stream and the faces' indices.
#include "media/models.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace media_check {

namespace {

// Where a binary model's chunks start: after its 8-byte header and the
// optional preview chunk, as m3d_load skips them
std::uint64_t M3dModelStart(const Bytes& file) {
    constexpr std::uint64_t header = 8;
    return file.Equal(header, "PRVW") ? header + file.U32le(header + 4) : header;
}

// A zlib stream's walk: its blocks and codes read (least significant bit
// first) and decoded as any inflater does, the output not kept. Huffman
// codes are decoded a bit at a time from their counts per length (the
// canonical codes deflate uses)
class Inflate {
  public:
    Inflate(const Bytes& file, std::uint64_t at, std::uint64_t end)
        : file(file), at(at), end(end) {}

    // Whether the stream's header is one m3d takes and its last block ends
    // before `end`
    bool ReachesItsEnd() {
        const unsigned cmf = Bits(8), flg = Bits(8);
        if (!ok || (cmf * 256 + flg) % 31 != 0 || (flg & 32) != 0 || (cmf & 15) != 8)
            return true; // m3d refuses the header
        for (bool last = false; !last;) {
            last = Bits(1) == 1;
            const unsigned type = Bits(2);
            if (!ok || type == 3)
                return false;
            if (type == 0) {
                held = count = 0; // to the next byte
                const unsigned length = Bits(16), check = Bits(16);
                if (!ok || length != (~check & 0xffff) || end - at < length)
                    return false;
                at += length;
                continue;
            }
            unsigned char lengths[288 + 32] = {};
            unsigned literals = 288, distances = 30;
            if (type == 1) {
                for (unsigned i = 0; i < 288; ++i)
                    lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
                for (unsigned i = 0; i < 30; ++i)
                    lengths[288 + i] = 5;
            } else if (!CodeLengths(lengths, literals, distances)) {
                return false;
            }
            Huffman literal, distance;
            if (!literal.Build(lengths, literals) || !distance.Build(lengths + 288, distances) ||
                !Codes(literal, distance))
                return false;
        }
        return ok;
    }

  private:
    struct Huffman {
        std::uint16_t count[16] = {}, symbol[288] = {};
        bool Build(const unsigned char* lengths, unsigned n) {
            for (unsigned s = 0; s < n; ++s)
                ++count[lengths[s]];
            int left = 1;
            for (int len = 1; len < 16; ++len) {
                left = left * 2 - count[len];
                if (left < 0)
                    return false; // more codes than the lengths hold
            }
            std::uint16_t offset[16] = {};
            for (int len = 1; len < 15; ++len)
                offset[len + 1] = static_cast<std::uint16_t>(offset[len] + count[len]);
            for (unsigned s = 0; s < n; ++s)
                if (lengths[s] != 0)
                    symbol[offset[lengths[s]]++] = static_cast<std::uint16_t>(s);
            return true;
        }
    };

    unsigned Bits(unsigned need) {
        std::uint64_t value = held;
        while (count < need) {
            if (at >= end) {
                ok = false;
                return 0;
            }
            value |= std::uint64_t{file.U8(at++)} << count;
            count += 8;
        }
        held = static_cast<unsigned>(value >> need);
        count -= need;
        return static_cast<unsigned>(value & ((1u << need) - 1));
    }
    int Decode(const Huffman& h) {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len < 16; ++len) {
            code |= static_cast<int>(Bits(1));
            if (!ok)
                return -1;
            const int n = h.count[len];
            if (code - n < first)
                return h.symbol[index + (code - first)];
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        return -1;
    }
    // A dynamic block's code lengths, literals first (at 0) and distances
    // (at 288)
    bool CodeLengths(unsigned char* lengths, unsigned& literals, unsigned& distances) {
        static constexpr unsigned char order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                    11, 4,  12, 3, 13, 2, 14, 1, 15};
        literals = Bits(5) + 257;
        distances = Bits(5) + 1;
        const unsigned codes = Bits(4) + 4;
        if (!ok || literals > 286 || distances > 30)
            return false;
        unsigned char code_lengths[19] = {};
        for (unsigned i = 0; i < codes; ++i)
            code_lengths[order[i]] = static_cast<unsigned char>(Bits(3));
        Huffman lengths_code;
        if (!ok || !lengths_code.Build(code_lengths, 19))
            return false;
        unsigned char all[286 + 30] = {};
        for (unsigned i = 0; i < literals + distances;) {
            const int symbol = Decode(lengths_code);
            if (symbol < 0)
                return false;
            if (symbol < 16) {
                all[i++] = static_cast<unsigned char>(symbol);
                continue;
            }
            unsigned repeat = 0;
            unsigned char value = 0;
            if (symbol == 16) {
                if (i == 0)
                    return false;
                value = all[i - 1];
                repeat = 3 + Bits(2);
            } else {
                repeat = symbol == 17 ? 3 + Bits(3) : 11 + Bits(7);
            }
            if (!ok || i + repeat > literals + distances)
                return false;
            while (repeat-- > 0)
                all[i++] = value;
        }
        std::memcpy(lengths, all, literals);
        std::memcpy(lengths + 288, all + literals, distances);
        return true;
    }
    // A block's codes up to its end code
    bool Codes(const Huffman& literal, const Huffman& distance) {
        static constexpr unsigned char length_extra[29] = {
            0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static constexpr unsigned char distance_extra[30] = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                             4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                             9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            const int symbol = Decode(literal);
            if (symbol < 0 || symbol > 285)
                return false;
            if (symbol == 256)
                return true;
            if (symbol < 256)
                continue;
            Bits(length_extra[symbol - 257]);
            const int d = Decode(distance);
            if (d < 0 || d >= 30)
                return false;
            Bits(distance_extra[d]);
            if (!ok)
                return false;
        }
    }

    const Bytes& file;
    std::uint64_t at, end;
    unsigned held = 0, count = 0;
    bool ok = true;
};

} // namespace

bool M3dHeaderInsideFile(const Bytes& file) {
    // m3d_load is not given the file's size: it trusts the header's length
    // (and the preview chunk's) to find the model's end and its end chunk
    if (!file.Has(0, 4))
        return false;
    if (!file.Equal(0, "3DMO"))
        return true; // refused by m3d from its magic (the text form is not built in)
    if (!file.Has(4, 4))
        return false;
    const std::uint64_t length = file.U32le(4);
    if (length < 8 + 8 || length > file.Size())
        return false;
    std::uint64_t at = 8;
    if (file.Equal(at, "PRVW")) {
        const std::uint64_t preview = file.U32le(at + 4);
        if (preview > length - at - 8)
            return false;
        at += preview;
    }
    return file.Has(at, 4) && file.Inside();
}

bool M3dStreamEndsInsideModel(const Bytes& file) {
    // A binary model without its HEAD chunk in the clear is a zlib stream,
    // inflated by m3d's copy of an old stb_image: past the end of its input
    // that reads zero bits for ever, and a dynamic block whose all-zero code
    // is a literal then writes until memory runs out. The stream is walked
    // (as a decoder would, without keeping the output) and must reach the end
    // of its last block inside the model's length
    if (!file.Equal(0, "3DMO") || !file.Has(0, 16))
        return true; // the header check decides
    const std::uint64_t end = std::min<std::uint64_t>(file.U32le(4), file.Size());
    const std::uint64_t at = M3dModelStart(file);
    if (at >= end || file.Equal(at, "HEAD"))
        return true;
    Inflate stream(file, at, end);
    return stream.ReachesItsEnd();
}

bool M3dFacesInsideVertexList(const Bytes& file) {
    // m3d reads a face's vertex, normal and texture-coordinate indices in
    // the sizes the header's type word gives and keeps them without
    // comparing them with the lists; raylib then indexes the lists with
    // them. The vertex and texture-map chunks give the lists' lengths as m3d
    // computes them. A compressed model (no HEAD chunk in the clear) is not
    // looked into.
    const std::uint64_t head = M3dModelStart(file);
    if (!file.Equal(head, "HEAD"))
        return true;
    const std::uint32_t types = file.U32le(head + 12);
    const auto size = [types](int shift) { return 1u << (types >> shift & 3); };
    const auto optional = [&size](int shift) { return size(shift) == 8 ? 0u : size(shift); };
    const unsigned vc = size(0), vi = size(2), si = size(4), ci = optional(6), ti = optional(8),
                   sk = optional(14);
    if (vi == 8 || si == 8)
        return false; // index sizes m3d's writer never uses and its reader skips
    constexpr std::uint32_t undefined = 0xffffffff;
    // An index as _m3d_getidx reads it; one of size 0 is not read at all
    const auto index = [&file](std::uint64_t at, unsigned bytes) -> std::uint32_t {
        if (bytes == 0)
            return undefined;
        if (bytes == 1) {
            const unsigned v = file.U8(at);
            return v > 253 ? static_cast<std::uint32_t>(static_cast<std::int8_t>(v)) : v;
        }
        if (bytes == 2) {
            const unsigned v = file.U16le(at);
            return v > 65533 ? static_cast<std::uint32_t>(static_cast<std::int16_t>(v)) : v;
        }
        return file.U32le(at);
    };
    const std::uint64_t end = file.U32le(4);
    std::uint64_t vertices = 0, tmaps = 0;
    for (std::uint64_t chunk = head + file.U32le(head + 4);
         chunk < end && !file.Equal(chunk, "OMD3");) {
        const std::uint64_t len = file.U32le(chunk + 4), at = chunk;
        chunk += len;
        if (len < 8 || chunk >= end || !file.Inside())
            break;
        if (file.Equal(at, "VRTS") && vertices == 0)
            vertices = (len - 8) / (ci + sk + 4 * vc);
        else if (file.Equal(at, "TMAP") && tmaps == 0 && ti != 0)
            tmaps = (len - 8) / (2 * vc);
        else if (file.Equal(at, "MESH")) {
            for (std::uint64_t p = at + 8; p < chunk;) {
                const unsigned k = file.U8(p++) & 15, n = file.U8(p - 1) >> 4;
                if (n == 0) {
                    p += si;
                    continue;
                }
                if (n != 3)
                    break; // m3d gives up on the model here
                for (unsigned j = 0; j < n && p < chunk; ++j) {
                    if (index(p, vi) >= vertices)
                        return false;
                    p += vi;
                    if (k & 1) {
                        const std::uint32_t t = index(p, ti);
                        if (t != undefined && t >= tmaps)
                            return false;
                        p += ti;
                    }
                    if (k & 2) {
                        const std::uint32_t v = index(p, vi);
                        if (v != undefined && v >= vertices)
                            return false;
                        p += vi;
                    }
                    if (k & 4)
                        p += vi;
                }
            }
        }
    }
    return file.Inside();
}

} // namespace media_check
