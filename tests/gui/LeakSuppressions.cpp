// LeakSanitizer reads this at start when the tests are built with AddressSanitizer.
// Fontconfig keeps its caches until the process ends and never frees them; Qt's font
// database loads it as soon as anything shows text. Those blocks are not ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
