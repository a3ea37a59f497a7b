#pragma once
// What the display routines share: the display's colour depth and the colour-table helpers.

#include "platform/Framework.h"

// The display's colour depth in bits per pixel, read once per run from the display
// settings; 0 when it cannot be read.
DWORD GetDisplayBitsPerPixel();

// For tests: the next GetDisplayBitsPerPixel reads the settings again, as a new run does.
void ForgetDisplayBitsPerPixel();

// Entry 0 of info's colour table becomes grey level0 and entry 1 grey level1; their fourth
// bytes are left alone.
void SetMonoColors(BITMAPINFO* info, BYTE level0, BYTE level1);

// Complements blue, green and red of the first count entries and clears their fourth byte.
void InvertColorTable(BITMAPINFO* info, int count);
