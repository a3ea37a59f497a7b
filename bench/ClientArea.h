#pragma once
// The client area that the drawing benchmarks stretch into: the pixels of a view that has no
// window, which its device contexts draw into.

#include "platform/Gdi.h"

#include <vector>

constexpr int CLIENT_WIDTH = 800, CLIENT_HEIGHT = 600;

class ClientArea : public CDrawingSurface {
public:
    ClientArea() : m_pixels(size_t(CLIENT_WIDTH) * CLIENT_HEIGHT) {}
    DWORD* GetSurfacePixels() override { return m_pixels.data(); }
    int GetSurfaceWidth() const override { return CLIENT_WIDTH; }
    int GetSurfaceHeight() const override { return CLIENT_HEIGHT; }
    int GetSurfaceStride() const override { return CLIENT_WIDTH; }
    void SurfaceChanged(int, int, int, int) override {}

    std::vector<DWORD> m_pixels;
};
