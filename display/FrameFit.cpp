#include "display/FrameFit.h"

namespace {

// Shape of a rectangle in whole percent of width over height; 0 for no height.
uint32_t CalcShape(uint32_t width, uint32_t height)
{
    return height == 0 ? 0 : width * 100 / height;
}

// The next place down the diagonal. A first window whose frame starts at least one step
// below the screen's top counts as already one step down.
uint32_t TakeCascadeStep(uint32_t top, uint32_t& cascade)
{
    uint32_t n = cascade;
    if (n == 0 && top >= CASCADE_STEP)
        n = 1;
    cascade = n + 1;
    return CASCADE_STEP * n;
}

// The window does not fit where it is: back to the area's corner, and the cascade restarts.
uint32_t RestartCascade(uint32_t& cascade)
{
    cascade = 1;
    return 0;
}

}  // namespace

FramePlacement CalcFramePlacement(const FrameFitInput& in, uint32_t& cascade)
{
    uint32_t sv = CalcShape(in.cw, in.ch);
    uint32_t sp = CalcShape(in.width, in.height);
    FramePlacement placement{false, 0, in.cw, in.ch};
    if (sp == 0 || sp == sv)
        return placement;

    placement.move = true;
    if (sp > sv) {
        // Wider than the view: keep the width, take the matching height.
        placement.w = in.cw;
        placement.h = in.cw * 100 / sp;
        placement.position = in.top + placement.h > in.avail ? RestartCascade(cascade)
                                                             : TakeCascadeStep(in.top, cascade);
        return placement;
    }

    // Narrower than the view: keep the height, except that a portrait picture in a view
    // shorter than the area grows to the full height.
    if (sp < 100 && in.ch < in.avail) {
        placement.h = in.avail;
        placement.position = RestartCascade(cascade);
    } else {
        placement.h = in.ch;
        placement.position = in.ch + CASCADE_STEP * cascade > in.avail ? RestartCascade(cascade)
                                                                       : TakeCascadeStep(in.top, cascade);
    }
    placement.w = sp * placement.h / 100;
    return placement;
}
