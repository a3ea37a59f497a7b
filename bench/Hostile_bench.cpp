// The slowest hostile file through the whole reading path (both identifications, Read
// PICT's content check, the conversion), beside the largest corpus file that opens, through
// the same path in the same run. The ratio is the figure: no file may take ten times as long.
#include "hostile/HostileFiles.h"
#include "hostile/HostilePath.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Subjects {
    std::string error;             // why there is nothing to measure
    std::filesystem::path folder;  // the hostile files, written once
    std::string slowest;
    std::string largest;
    double largestSeconds = 0;     // best of several runs of the largest corpus file
    double slowestSeconds = 0;
    CScriptedUiHost host;
};

hostile::StageContext Context(Subjects& subjects, const std::string& path)
{
    // Extractions are declined: saving a copy costs what the disk costs, and the figure is
    // about reading.
    return {path, (subjects.folder / "extracted").string(), &subjects.host, false};
}

// Best of `count` runs of the path over the file: the least disturbed one.
double BestSeconds(Subjects& subjects, const std::string& path, int count)
{
    double best = 1e9;
    for (int i = 0; i < count; ++i) {
        const Clock::time_point start = Clock::now();
        hostile::RunAllStages(Context(subjects, path));
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return best;
}

// Writes the hostile files, finds the largest corpus file and the slowest hostile file.
Subjects& GetSubjects()
{
    static Subjects* subjects = [] {
        auto* s = new Subjects;
        AfxSetUiHost(&s->host);
        const std::filesystem::path corpus = GetCorpusFolder();
        s->largest = FindLargestOpeningCorpusFile(corpus).string();
        if (s->largest.empty()) {
            s->error = "corpus folder not found: " + corpus.string();
            return s;
        }
        char folder[] = "/tmp/pelmora-hostile-bench-XXXXXX";
        if (!mkdtemp(folder) || !WriteHostileFiles(MakeHostileFiles(corpus), folder)) {
            s->error = "cannot write the hostile files";
            return s;
        }
        s->folder = folder;
        std::atexit([] { std::error_code e; std::filesystem::remove_all(GetSubjects().folder, e); });
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(s->folder, error)) {
            const double seconds = BestSeconds(*s, entry.path().string(), 2);
            if (seconds > s->slowestSeconds) {
                s->slowestSeconds = seconds;
                s->slowest = entry.path().string();
            }
        }
        s->slowestSeconds = BestSeconds(*s, s->slowest, 5);
        s->largestSeconds = BestSeconds(*s, s->largest, 5);
        return s;
    }();
    return *subjects;
}

void RunPath(benchmark::State& state, bool slowest)
{
    Subjects& subjects = GetSubjects();
    if (!subjects.error.empty()) {
        state.SkipWithError(subjects.error.c_str());
        return;
    }
    const std::string path = slowest ? subjects.slowest : subjects.largest;
    const hostile::StageContext context = Context(subjects, path);
    for (auto _ : state)
        hostile::RunAllStages(context);
    std::error_code error;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path, error)));
    state.SetLabel(std::filesystem::path(path).filename().string());
    if (slowest)
        state.counters["x_largest"] = subjects.slowestSeconds / subjects.largestSeconds;
}

void BM_LargestCorpusFile(benchmark::State& state)
{
    RunPath(state, false);
}

void BM_SlowestHostileFile(benchmark::State& state)
{
    RunPath(state, true);
}

}  // namespace

BENCHMARK(BM_LargestCorpusFile)->Name("Hostile/LargestCorpusFile")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SlowestHostileFile)->Name("Hostile/SlowestHostileFile")->Unit(benchmark::kMicrosecond);
