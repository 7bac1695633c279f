/*
 * Prepares float samples for disk and writes them as a WAV file. NormalisePeak sets the level of
 * separate channels, Interleave then merges two of them into left-right pairs, and WriteWav builds
 * the 44-byte header and the 16-bit samples in memory before writing them in one go. No state is
 * kept between calls.
 */
#include "Wav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>

namespace soundgen {
namespace {

// RIFF is little-endian whatever the machine, so write every field byte by byte.
void PutLittleEndian(std::vector<char>& bytes, std::uint32_t value, int size) {
    // Lowest byte first: 44100 is 0xAC44, so four bytes go out as 44 AC 00 00.
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutTag(std::vector<char>& bytes, const char* tag) { bytes.insert(bytes.end(), tag, tag + 4); }

std::int16_t ToPcm16(float sample) {
    // Clamping comes first so the rounded value fits 16 bits; full scale maps to -32767 and 32767.
    return static_cast<std::int16_t>(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

bool WriteWav(const std::string& path, int channels, const std::vector<float>& interleaved) {
    constexpr int kBytesPerSample = 2;
    const auto dataSize = static_cast<std::uint32_t>(interleaved.size() * kBytesPerSample);
    std::vector<char> bytes;
    bytes.reserve(44 + dataSize);
    PutTag(bytes, "RIFF");
    // This size leaves out the tag and the field itself, 8 of the 44 header bytes, hence 36.
    PutLittleEndian(bytes, 36 + dataSize, 4);
    PutTag(bytes, "WAVE");
    PutTag(bytes, "fmt ");
    PutLittleEndian(bytes, 16, 4);  // size of the format block
    PutLittleEndian(bytes, 1, 2);   // plain PCM
    PutLittleEndian(bytes, static_cast<std::uint32_t>(channels), 2);
    PutLittleEndian(bytes, kSampleRate, 4);
    // Bytes per second, then bytes per frame: stereo gives 176400 and 4.
    PutLittleEndian(bytes, static_cast<std::uint32_t>(kSampleRate * channels * kBytesPerSample), 4);
    PutLittleEndian(bytes, static_cast<std::uint32_t>(channels * kBytesPerSample), 2);
    PutLittleEndian(bytes, 8 * kBytesPerSample, 2);
    PutTag(bytes, "data");
    PutLittleEndian(bytes, dataSize, 4);
    for (float sample : interleaved) {
        // The unsigned cast keeps the bit pattern of negative samples, so -1 is stored as FF FF.
        PutLittleEndian(bytes, static_cast<std::uint16_t>(ToPcm16(sample)), 2);
    }

    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed too, so it is also caught here.
    if (!file) {
        std::fprintf(stderr, "soundgen: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

void NormalisePeak(std::vector<std::vector<float>*> channels, float peak) {
    float loudest = 0.0f;
    for (const auto* channel : channels) {
        for (float sample : *channel) loudest = std::max(loudest, std::abs(sample));
    }
    if (loudest <= 0.0f) return;  // silence stays silence
    // One shared gain keeps the balance between channels: with a peak of 0.8, channels peaking at
    // 0.5 and 0.25 end at 0.8 and 0.4.
    const float gain = peak / loudest;
    for (auto* channel : channels) {
        for (float& sample : *channel) sample *= gain;
    }
}

std::vector<float> Interleave(const std::vector<float>& left, const std::vector<float>& right) {
    std::vector<float> both;
    both.reserve(left.size() * 2);
    // Stops at the shorter channel, so extra samples in the longer one are dropped.
    for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
        both.push_back(left[i]);
        both.push_back(right[i]);
    }
    return both;
}

}  // namespace soundgen
