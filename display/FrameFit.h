#pragma once
// Where a picture window goes on its first drawing: the client area takes the picture's
// proportions, and successive windows step down the diagonal of the main window's client
// area, 22 pixels at a time.

#include <cstdint>

// What fitting needs to know about the view, its frame and the area the frame lies in.
// Every quantity is unsigned 32-bit, as the arithmetic compares them.
struct FrameFitInput {
    uint32_t cw;        // the view's client width
    uint32_t ch;        // and height
    uint32_t top;       // the frame's top edge, in screen coordinates
    uint32_t avail;     // the tallest client height the frame can have inside the area
    uint16_t width;     // the picture's width
    uint16_t height;    // and height
};

struct FramePlacement {
    bool move;          // false: the frame stays as it is
    uint32_t position;  // of the frame's top-left corner on the diagonal, area coordinates
    uint32_t w;         // new client width
    uint32_t h;         // new client height
};

// Cascade step between two windows on the diagonal.
constexpr uint32_t CASCADE_STEP = 22;

// The placement for `in`; `cascade` is the shared count of cascade steps, updated as the
// placement uses it (unchanged when the frame stays).
FramePlacement CalcFramePlacement(const FrameFitInput& in, uint32_t& cascade);
