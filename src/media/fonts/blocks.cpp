// A font file's bytes in memory, read a block at a time.
#include "media/fonts/blocks.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace media_check {

Blocks::Blocks(const Bytes& file) : f(file), size(file.Size()), memory(file.Memory()) {
    if (memory != nullptr)
        return;
    buffer.reset(new (std::nothrow) unsigned char[size + 1]);
    block_read.reset(new (std::nothrow) unsigned char[size / block_size + 1]());
    if (!block_read)
        buffer.reset();
}

std::uint32_t Blocks::Slow(std::uint64_t at, int count) const {
    if (!f.Has(at, static_cast<std::uint64_t>(count)))
        return 0;
    const unsigned char* p = At(at, static_cast<std::uint64_t>(count));
    if (p == nullptr)
        return count == 1 ? f.U8(at) : count == 2 ? f.U16be(at) : f.U32be(at);
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | p[i];
    return value;
}

const unsigned char* Blocks::At(std::uint64_t at, std::uint64_t count) const {
    if (memory != nullptr)
        return memory + at;
    if (!buffer)
        return nullptr;
    // The blocks not read yet, each run of them in one read
    const std::uint64_t last = (at + std::max<std::uint64_t>(count, 1) - 1) / block_size;
    for (std::uint64_t block = at / block_size; block <= last; ++block) {
        if (block_read[block] != 0)
            continue;
        std::uint64_t end = block + 1;
        while (end <= last && block_read[end] == 0)
            ++end;
        const std::uint64_t start = block * block_size;
        const std::uint64_t bytes = std::min(end * block_size, size) - start;
        // A file that shrank under the check reads as zeros, as through the view
        if (!f.Copy(start, bytes, buffer.get() + start))
            std::memset(buffer.get() + start, 0, bytes);
        std::memset(block_read.get() + block, 1, end - block);
        block = end - 1;
    }
    return buffer.get() + at;
}

} // namespace media_check
