// Writes sample buffers as 16-bit PCM RIFF/WAVE files, and keeps their levels in range.
#pragma once

#include <string>
#include <vector>

namespace soundgen {

constexpr int kSampleRate = 44100;

// Writes interleaved samples in -1..1 (clamped) with the given channel count;
// returns false (and says why on stderr) when the file cannot be written.
bool WriteWav(const std::string& path, int channels, const std::vector<float>& interleaved);

// Scales all buffers together so that the loudest sample reaches `peak`.
void NormalisePeak(std::vector<std::vector<float>*> channels, float peak);

// Interleaves a left and a right channel of equal length.
std::vector<float> Interleave(const std::vector<float>& left, const std::vector<float>& right);

}  // namespace soundgen
