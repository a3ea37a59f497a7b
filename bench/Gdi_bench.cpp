// A full-colour picture made into a device-dependent bitmap and stretched into a client
// area, beside Qt scaling the same picture, already converted, into the same rectangle, and
// beside copying its rows, which the bitmap must do to hold pixels of its own.

#include "ClientArea.h"
#include "platform/Gdi.h"
#include "platform/Memory.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int WIDTH = 4000, HEIGHT = 3000;
constexpr int STRIDE = WIDTH * 3;   // already a multiple of 4

struct Picture {
    BITMAPINFOHEADER header{};
    std::vector<BYTE> bits;

    Picture() : bits(size_t(STRIDE) * HEIGHT)
    {
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = WIDTH;
        header.biHeight = HEIGHT;
        header.biPlanes = 1;
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        for (size_t i = 0; i < bits.size(); ++i)
            bits[i] = BYTE(i * 7 + i / STRIDE);
    }
};

const Picture& GetPicture()
{
    static const Picture picture;
    return picture;
}

void SetThroughput(benchmark::State& state)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * STRIDE * HEIGHT);
}

// What a paint does: a bitmap from the rows, stretched into the client area, then deleted.
void DrawRows(benchmark::State& state, const BYTE* rows)
{
    const Picture& picture = GetPicture();
    auto info = reinterpret_cast<const BITMAPINFO*>(&picture.header);
    ClientArea area;
    HDC target = GetSurfaceDC(&area);
    for (auto _ : state) {
        HBITMAP bitmap = CreateDIBitmap(target, &picture.header, CBM_INIT, rows, info, DIB_RGB_COLORS);
        HDC memory = CreateCompatibleDC(target);
        HGDIOBJ old = SelectObject(memory, bitmap);
        StretchBlt(target, 0, 0, CLIENT_WIDTH, CLIENT_HEIGHT, memory, 0, 0, WIDTH, HEIGHT, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
        benchmark::DoNotOptimize(area.m_pixels.data());
    }
    ReleaseSurfaceDC(target);
    SetThroughput(state);
}

void BM_CreateDIBitmapAndStretchBlt(benchmark::State& state)
{
    DrawRows(state, GetPicture().bits.data());
}
BENCHMARK(BM_CreateDIBitmapAndStretchBlt)->Name("Gdi/CreateDIBitmapAndStretchBlt/24bit/4000x3000to800x600")
    ->Unit(benchmark::kMillisecond);

// The rows where the program has them: in a local block (the PICT row buffer).
void BM_CreateDIBitmapFromLocalBlock(benchmark::State& state)
{
    const Picture& picture = GetPicture();
    BYTE* rows = static_cast<BYTE*>(LocalAlloc(LMEM_FIXED, picture.bits.size()));
    if (!rows) {
        state.SkipWithError("no memory for the rows");
        return;
    }
    std::memcpy(rows, picture.bits.data(), picture.bits.size());
    DrawRows(state, rows);
    LocalFree(rows);
}
BENCHMARK(BM_CreateDIBitmapFromLocalBlock)
    ->Name("Gdi/CreateDIBitmapAndStretchBlt/24bit/4000x3000to800x600/FromLocalBlock")
    ->Unit(benchmark::kMillisecond);

void BM_StretchBltOnly(benchmark::State& state)
{
    const Picture& picture = GetPicture();
    auto info = reinterpret_cast<const BITMAPINFO*>(&picture.header);
    ClientArea area;
    HDC target = GetSurfaceDC(&area);
    HBITMAP bitmap = CreateDIBitmap(target, &picture.header, CBM_INIT, picture.bits.data(), info, DIB_RGB_COLORS);
    HDC memory = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(memory, bitmap);
    for (auto _ : state) {
        StretchBlt(target, 0, 0, CLIENT_WIDTH, CLIENT_HEIGHT, memory, 0, 0, WIDTH, HEIGHT, SRCCOPY);
        benchmark::DoNotOptimize(area.m_pixels.data());
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseSurfaceDC(target);
    SetThroughput(state);
}
BENCHMARK(BM_StretchBltOnly)->Name("Gdi/StretchBltOnly/32bit/4000x3000to800x600")->Unit(benchmark::kMillisecond);

void BM_CopyRowsBaseline(benchmark::State& state)
{
    const Picture& picture = GetPicture();
    std::vector<BYTE> copy(picture.bits.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), picture.bits.data(), picture.bits.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    SetThroughput(state);
}
BENCHMARK(BM_CopyRowsBaseline)->Name("Gdi/Baseline/CopyRows/24bit/4000x3000")->Unit(benchmark::kMillisecond);

void BM_QtDrawImageBaseline(benchmark::State& state)
{
    const Picture& picture = GetPicture();
    QImage source(picture.bits.data(), WIDTH, HEIGHT, STRIDE, QImage::Format_BGR888);
    QImage converted = source.mirrored().convertToFormat(QImage::Format_RGB32);   // DIB rows are bottom up
    QImage client(CLIENT_WIDTH, CLIENT_HEIGHT, QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&client);
        painter.drawImage(QRect(0, 0, CLIENT_WIDTH, CLIENT_HEIGHT), converted);
        painter.end();
        benchmark::DoNotOptimize(client.constBits());
    }
    SetThroughput(state);
}
BENCHMARK(BM_QtDrawImageBaseline)->Name("Gdi/Baseline/QtDrawImage/4000x3000to800x600")->Unit(benchmark::kMillisecond);

}  // namespace
