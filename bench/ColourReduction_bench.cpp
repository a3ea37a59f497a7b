// Colour reduction of a 4000 x 3000 24-bit DIB, against copying the same bytes.
#include "display/ColourReduction.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr int16_t WIDTH = 4000;
constexpr int16_t HEIGHT = 3000;
constexpr int32_t SRC_STRIDE = (WIDTH * 3 + 3) & ~3;   // DIB rows are padded to 4 bytes
constexpr int32_t DST_STRIDE = (WIDTH + 3) & ~3;
constexpr size_t DIB_BYTES = size_t(SRC_STRIDE) * HEIGHT;

void SetPixel(std::vector<uint8_t>& dib, int x, int y, uint32_t rgb)
{
    uint8_t* pixel = &dib[size_t(y) * SRC_STRIDE + size_t(x) * 3];
    pixel[0] = uint8_t(rgb);
    pixel[1] = uint8_t(rgb >> 8);
    pixel[2] = uint8_t(rgb >> 16);
}

// Blocks of 40 x 30 pixels and horizontal bands, each of one colour from a palette of 200,
// with one pixel in 32 replaced by another colour of the palette.
const std::vector<uint8_t>& PaletteAreas()
{
    static const std::vector<uint8_t> dib = [] {
        std::vector<uint8_t> bytes(DIB_BYTES);
        std::mt19937 random(7);
        uint32_t palette[200];
        for (uint32_t& colour : palette)
            colour = random() & 0xFFFFFF;
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x) {
                uint32_t area = y < HEIGHT / 2 ? (y / 30) * 101 + x / 40 : y / 7;
                uint32_t colour = palette[area % 200];
                if (random() % 32 == 0)
                    colour = palette[random() % 200];
                SetPixel(bytes, x, y, colour);
            }
        return bytes;
    }();
    return dib;
}

// Red across, green down, blue along the diagonal: far more than 256 colours.
const std::vector<uint8_t>& SmoothGradient()
{
    static const std::vector<uint8_t> dib = [] {
        std::vector<uint8_t> bytes(DIB_BYTES);
        for (int y = 0; y < HEIGHT; ++y)
            for (int x = 0; x < WIDTH; ++x) {
                uint32_t red = uint32_t(x) * 255 / (WIDTH - 1);
                uint32_t green = uint32_t(y) * 255 / (HEIGHT - 1);
                uint32_t blue = uint32_t(x + y) * 255 / (WIDTH + HEIGHT - 2);
                SetPixel(bytes, x, y, (red << 16) | (green << 8) | blue);
            }
        return bytes;
    }();
    return dib;
}

void RunReduction(benchmark::State& state, const std::vector<uint8_t>& dib)
{
    std::vector<uint8_t> dst(size_t(HEIGHT + 1) * DST_STRIDE);
    std::vector<uint8_t> table(REDUCED_TABLE_ENTRIES * 4);
    for (auto _ : state) {
        int32_t count = ReduceTo256Colors(dst.data(), dib.data(), table.data(), HEIGHT, WIDTH,
                                          SRC_STRIDE);
        benchmark::DoNotOptimize(count);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(DIB_BYTES));
}

void BM_CopyDib(benchmark::State& state)
{
    const std::vector<uint8_t>& dib = PaletteAreas();
    std::vector<uint8_t> copy(DIB_BYTES, 1);
    for (auto _ : state) {
        std::memcpy(copy.data(), dib.data(), DIB_BYTES);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(DIB_BYTES));
}

void BM_ReducePaletteAreas(benchmark::State& state)
{
    RunReduction(state, PaletteAreas());
}

void BM_ReduceGradient(benchmark::State& state)
{
    RunReduction(state, SmoothGradient());
}

}  // namespace

BENCHMARK(BM_CopyDib)->Name("ReduceTo256Colors/CopyBaseline/24bit/4000x3000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReducePaletteAreas)->Name("ReduceTo256Colors/200Colours/24bit/4000x3000")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceGradient)->Name("ReduceTo256Colors/Gradient/24bit/4000x3000")->Unit(benchmark::kMillisecond);
