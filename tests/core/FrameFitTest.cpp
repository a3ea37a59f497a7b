#include "display/FrameFit.h"

#include <gtest/gtest.h>

namespace {

struct FitCase {
    const char* name;
    FrameFitInput in;
    uint32_t cascadeBefore;
    bool move;
    uint32_t position, w, h;
    uint32_t cascadeAfter;
};

// cw, ch, top, avail, picture width, picture height.
const FitCase FIT_CASES[] = {
    // 300 x 200 in 400 x 400: 150 % against 100 %, so 400 x 266 at the next step.
    {"wider picture takes the next step", {400, 400, 60, 700, 300, 200}, 3, true, 66, 400, 266, 4},
    {"wider picture that would leave the area restarts", {400, 400, 500, 700, 300, 200}, 3, true, 0, 400, 266, 1},
    {"wider picture exactly filling the area still steps", {400, 400, 434, 700, 300, 200}, 0, true, 22, 400, 266, 2},
    // 200 x 300 in 400 x 200 shorter than the area: the full height, 66 % of it wide.
    {"portrait picture grows to the area's height", {400, 200, 60, 500, 200, 300}, 4, true, 0, 330, 500, 1},
    // Narrower but landscape: the height stays, the width follows.
    {"narrower picture keeps the height", {400, 200, 60, 500, 120, 100}, 2, true, 44, 240, 200, 3},
    {"narrower picture whose step leaves the area restarts", {400, 200, 60, 500, 120, 100}, 14, true, 0, 240, 200, 1},
    {"portrait picture in a view as tall as the area keeps it", {400, 500, 60, 500, 200, 300}, 0, true, 22, 330, 500, 2},
    {"portrait picture as tall as the area after a step restarts", {400, 500, 60, 500, 200, 300}, 1, true, 0, 330, 500, 1},
    // The first step goes to (22, 22) when the frame starts at least 22 pixels down.
    {"first step from row 22", {400, 400, 22, 700, 300, 200}, 0, true, 22, 400, 266, 2},
    {"first step from above row 22", {400, 400, 21, 700, 300, 200}, 0, true, 0, 400, 266, 1},
    // Same proportions in whole percent, or no proportions at all: nothing moves.
    {"same shape", {400, 200, 60, 700, 200, 100}, 5, false, 0, 400, 200, 5},
    {"same shape in whole percent", {300, 200, 60, 700, 301, 200}, 5, false, 0, 300, 200, 5},
    {"picture without height", {400, 400, 60, 700, 300, 0}, 5, false, 0, 400, 400, 5},
    {"picture without width", {400, 400, 60, 700, 0, 300}, 5, false, 0, 400, 400, 5},
    // A view without height has shape 0: any picture is wider.
    {"view without height", {400, 0, 60, 700, 300, 200}, 0, true, 22, 400, 266, 2},
};

TEST(CalcFramePlacement, FitsTheClientAreaToThePictureOnTheDiagonal)
{
    for (const FitCase& row : FIT_CASES) {
        SCOPED_TRACE(row.name);
        uint32_t cascade = row.cascadeBefore;
        FramePlacement placement = CalcFramePlacement(row.in, cascade);
        EXPECT_EQ(placement.move, row.move);
        if (row.move) {
            EXPECT_EQ(placement.position, row.position);
            EXPECT_EQ(placement.w, row.w);
            EXPECT_EQ(placement.h, row.h);
        }
        EXPECT_EQ(cascade, row.cascadeAfter);
    }
}

}  // namespace
