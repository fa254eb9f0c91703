// QOA (qoa.h's decoder and raylib's streaming player): frames and predictor.
#include "media/audio.h"

#include <algorithm>
#include <cstdint>

namespace media_check {

namespace {

// The QOA decoder's dequantisation table (qoa.h): a slice's scale factor and
// a sample's 3-bit code give the residual
constexpr int qoa_dequant[16][8] = {
    {1, -1, 3, -3, 5, -5, 7, -7},
    {5, -5, 18, -18, 32, -32, 49, -49},
    {16, -16, 53, -53, 95, -95, 147, -147},
    {34, -34, 113, -113, 203, -203, 315, -315},
    {63, -63, 210, -210, 378, -378, 588, -588},
    {104, -104, 345, -345, 621, -621, 966, -966},
    {158, -158, 528, -528, 950, -950, 1477, -1477},
    {228, -228, 760, -760, 1368, -1368, 2128, -2128},
    {316, -316, 1053, -1053, 1895, -1895, 2947, -2947},
    {422, -422, 1405, -1405, 2529, -2529, 3934, -3934},
    {548, -548, 1828, -1828, 3290, -3290, 5117, -5117},
    {696, -696, 2320, -2320, 4176, -4176, 6496, -6496},
    {868, -868, 2893, -2893, 5207, -5207, 8099, -8099},
    {1064, -1064, 3548, -3548, 6386, -6386, 9933, -9933},
    {1286, -1286, 4288, -4288, 7718, -7718, 12005, -12005},
    {1536, -1536, 5120, -5120, 9216, -9216, 14336, -14336},
};

std::uint64_t U64be(const Bytes& file, std::uint64_t at) {
    return std::uint64_t{file.U32be(at)} << 32 | file.U32be(at + 4);
}

// One channel's predictor, as qoa_decode_frame runs it, in 64 bits: false
// when the decoder's int arithmetic would overflow
struct QoaPredictor {
    std::int64_t history[4], weights[4];
    bool Predict(std::int64_t& predicted) const {
        // Each product and partial sum is an int there
        predicted = 0;
        for (int i = 0; i < 4; ++i) {
            const std::int64_t product = weights[i] * history[i];
            predicted += product;
            if (product < INT32_MIN || product > INT32_MAX || predicted < INT32_MIN ||
                predicted > INT32_MAX)
                return false;
        }
        predicted >>= 13;
        return true;
    }
    bool Update(std::int64_t sample, std::int64_t residual) {
        const std::int64_t delta = residual >> 4;
        for (int i = 0; i < 4; ++i) {
            weights[i] += history[i] < 0 ? -delta : delta;
            if (weights[i] < INT32_MIN || weights[i] > INT32_MAX)
                return false;
        }
        for (int i = 0; i < 3; ++i)
            history[i] = history[i + 1];
        history[3] = sample;
        return true;
    }
};

} // namespace

bool QoaFramesInsideDecoder(const Bytes& file) {
    // qoa_decode and the streaming player trust each frame's header: its
    // channel count indexes eight predictors, its sample count the buffer
    // sized from the file header (or one frame's worth when streaming), and
    // the predictor's weights come from the file; a crafted set makes the
    // decoder's int products overflow. Every frame is run through the
    // predictor as the decoder runs it.
    constexpr std::uint64_t slice_len = 20, frame_len = 256 * slice_len, max_channels = 8;
    if (file.Size() < 16 || !file.Equal(0, "qoaf"))
        return true; // refused by the decoder's own header check
    const std::uint64_t samples = file.U32be(4);
    const std::uint64_t channels = file.U8(8), rate = U64be(file, 8) >> 32 & 0xffffff;
    if (samples == 0 || channels == 0 || rate == 0)
        return true;
    if (channels > max_channels || samples * channels > INT32_MAX / 2)
        return false;
    QoaPredictor lms[max_channels];
    std::uint64_t at = 8, done = 0;
    while (done < samples) {
        const std::uint64_t left = file.Size() - at;
        if (left < 8 + 16 * channels)
            break; // the decoder stops here
        const std::uint64_t header = U64be(file, at);
        const std::uint64_t frame_channels = header >> 56, frame_rate = header >> 32 & 0xffffff;
        const std::uint64_t frame_samples = header >> 16 & 0xffff, frame_size = header & 0xffff;
        if (frame_channels != channels || frame_rate != rate || frame_size > left)
            break;
        if (frame_size < 8 + 16 * channels || frame_samples > frame_len ||
            done + frame_samples > samples)
            return false;
        const std::uint64_t slices = (frame_size - 8 - 16 * channels) / 8;
        if (frame_samples * channels > slices * slice_len)
            break;
        std::uint64_t p = at + 8;
        for (std::uint64_t c = 0; c < channels; ++c, p += 16) {
            std::uint64_t history = U64be(file, p), weights = U64be(file, p + 8);
            for (int i = 0; i < 4; ++i, history <<= 16, weights <<= 16) {
                lms[c].history[i] = static_cast<std::int16_t>(history >> 48);
                lms[c].weights[i] = static_cast<std::int16_t>(weights >> 48);
            }
        }
        for (std::uint64_t s = 0; s < frame_samples; s += slice_len)
            for (std::uint64_t c = 0; c < channels; ++c, p += 8) {
                std::uint64_t slice = U64be(file, p);
                const int scale = static_cast<int>(slice >> 60);
                slice <<= 4;
                for (std::uint64_t i = s; i < std::min(s + slice_len, frame_samples); ++i) {
                    std::int64_t predicted = 0;
                    if (!lms[c].Predict(predicted))
                        return false;
                    const int residual = qoa_dequant[scale][slice >> 61 & 7];
                    slice <<= 3;
                    const std::int64_t sample =
                        std::clamp<std::int64_t>(predicted + residual, -32768, 32767);
                    if (predicted + residual > INT32_MAX || !lms[c].Update(sample, residual))
                        return false;
                }
            }
        if (!file.Inside())
            return false;
        at = p;
        done += frame_samples;
    }
    return file.Inside();
}

} // namespace media_check
