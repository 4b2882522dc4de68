// Synthesises the catch sound: a soft wooden "tock" as the ball lands in the
// cup, then two quick rising marimba-like notes. 16-bit PCM mono at 44.1 kHz,
// about 0.4 s. Deterministic: the same file on every run.
//
// Usage: catch_sound OUTPUT.wav

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSampleRate = 44100;
constexpr double kLengthSeconds = 0.40;
constexpr double kPi = 3.14159265358979323846;

// A bar-percussion note: fundamental plus the bright fourth partial that a
// marimba bar rings with, both dying away exponentially.
double marimbaNote(double t, double frequency)
{
    if (t < 0.0) {
        return 0.0;
    }
    const double attack = std::min(1.0, t / 0.003);
    const double body = std::sin(2.0 * kPi * frequency * t) * std::exp(-t * 14.0);
    const double ring = 0.35 * std::sin(2.0 * kPi * frequency * 3.93 * t) * std::exp(-t * 38.0);
    return attack * (body + ring);
}

// A hollow knock: a falling-pitch sine with a very short decay.
double tock(double t)
{
    const double pitch = 520.0 + 380.0 * std::exp(-t * 60.0);
    return std::sin(2.0 * kPi * pitch * t) * std::exp(-t * 55.0);
}

void writeLittleEndian(std::FILE* out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        std::fputc(static_cast<int>((value >> (8 * i)) & 0xFFu), out);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.wav\n", argv[0]);
        return 2;
    }

    const int sampleCount = static_cast<int>(kSampleRate * kLengthSeconds);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(sampleCount));
    const double e6 = 1318.51;
    const double a6 = 1760.00;
    for (int i = 0; i < sampleCount; ++i) {
        const double t = static_cast<double>(i) / kSampleRate;
        double value = 0.55 * tock(t) + 0.45 * marimbaNote(t - 0.035, e6) +
                       0.50 * marimbaNote(t - 0.110, a6);
        // Fade the tail to silence so the sound ends without a click.
        const double fadeStart = kLengthSeconds - 0.06;
        if (t > fadeStart) {
            value *= (kLengthSeconds - t) / 0.06;
        }
        value = std::tanh(value * 1.2) * 0.8;
        samples[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(std::lround(value * 32767.0));
    }

    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const std::uint32_t dataBytes = static_cast<std::uint32_t>(sampleCount) * 2u;
    std::fputs("RIFF", out);
    writeLittleEndian(out, 36u + dataBytes, 4);
    std::fputs("WAVEfmt ", out);
    writeLittleEndian(out, 16, 4);            // fmt chunk size
    writeLittleEndian(out, 1, 2);             // PCM
    writeLittleEndian(out, 1, 2);             // mono
    writeLittleEndian(out, kSampleRate, 4);
    writeLittleEndian(out, kSampleRate * 2, 4);  // bytes per second
    writeLittleEndian(out, 2, 2);             // bytes per frame
    writeLittleEndian(out, 16, 2);            // bits per sample
    std::fputs("data", out);
    writeLittleEndian(out, dataBytes, 4);
    for (std::int16_t sample : samples) {
        writeLittleEndian(out, static_cast<std::uint16_t>(sample), 2);
    }
    return std::fclose(out) == 0 ? 0 : 1;
}
