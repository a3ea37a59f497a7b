#include "cli/Batch.h"

#include "platform/File.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <map>
#include <set>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int PROGRESS_DELAY_MS = 500;   // a short run shows no progress line

LPCSTR const REASON_WORKER_DIED = "変換中のプロセスが異常終了しました";
LPCSTR const REASON_NO_FOLDER = "出力先のフォルダを作れませんでした";

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the folder and those above it; true when it exists afterwards.
bool MakeFolders(const std::string& folder)
{
    struct stat status;
    if (stat(folder.c_str(), &status) == 0)
        return S_ISDIR(status.st_mode);
    const std::string parent = FolderOf(folder);
    if (parent != folder && !MakeFolders(parent))
        return false;
    return mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST;
}

void WalkFolder(const std::string& folder, const std::string& output, std::vector<BatchFile>& files)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        std::fprintf(stderr, "フォルダを読めません: %s\n", folder.c_str());
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        struct stat link, status;
        if (lstat(path.c_str(), &link) != 0)
            continue;
        if (S_ISDIR(link.st_mode))   // linked folders are not followed, so no walk loops
            WalkFolder(path, output.empty() ? output : output + "/" + name, files);
        else if (stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            files.push_back({path, output.empty() ? folder : output});
    }
}

// ---- reporting ----

struct Tally {
    int converted = 0, extracted = 0, exists = 0, skipped = 0, failed = 0;
};

class Reporter {
public:
    Reporter(const BatchOptions& options, size_t total)
        : m_options(options), m_nTotal(total), m_bProgress(!options.bQuiet && total > 1 && isatty(STDERR_FILENO))
    {
        clock_gettime(CLOCK_MONOTONIC, &m_start);
    }

    void Report(const BatchFile& file, const FileResult& result);
    void Progress(size_t done, const std::string& current);
    void Summary() const;
    Tally& Counts() { return m_tally; }

private:
    void ClearProgress();

    const BatchOptions& m_options;
    size_t m_nTotal;
    bool m_bProgress;
    bool m_bProgressShown = false;
    timespec m_start;
    Tally m_tally;
};

void Reporter::ClearProgress()
{
    if (m_bProgressShown) {
        std::fputs("\r\033[K", stderr);
        m_bProgressShown = false;
    }
}

void Reporter::Progress(size_t done, const std::string& current)
{
    if (!m_bProgress)
        return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long elapsed = (now.tv_sec - m_start.tv_sec) * 1000 + (now.tv_nsec - m_start.tv_nsec) / 1000000;
    if (elapsed < PROGRESS_DELAY_MS)
        return;
    const size_t slash = current.rfind('/');
    std::fprintf(stderr, "\r\033[K[%zu/%zu] %s", done, m_nTotal, current.c_str() + (slash == std::string::npos ? 0 : slash + 1));
    std::fflush(stderr);
    m_bProgressShown = true;
}

void Reporter::Report(const BatchFile& file, const FileResult& result)
{
    ClearProgress();
    const bool failed = result.status == FileStatus::Failed;
    if (!m_options.bQuiet || failed)
        std::fputs(result.messages.c_str(), stderr);
    std::string line;
    switch (result.status) {
    case FileStatus::Converted: ++m_tally.converted; line = "変換: " + file.path + " → " + result.output; break;
    case FileStatus::Extracted: ++m_tally.extracted; line = "取り出し: " + file.path + " → " + result.output; break;
    case FileStatus::Exists: ++m_tally.exists; line = "既存のためスキップ: " + file.path + " → " + result.output; break;
    case FileStatus::Skipped: ++m_tally.skipped; line = "スキップ: " + file.path; break;
    case FileStatus::Failed: ++m_tally.failed; line = "失敗: " + file.path; break;
    }
    if (!result.reason.empty())
        line += "（" + result.reason + "）";
    if (failed)
        std::fprintf(stderr, "%s\n", line.c_str());
    else if (!m_options.bQuiet && !m_options.bInfo)
        std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
}

void Reporter::Summary() const
{
    if (m_options.bQuiet || m_options.bInfo)
        return;
    std::printf("合計 %zu ファイル: 変換 %d、取り出し %d、既存のためスキップ %d、スキップ %d、失敗 %d\n", m_nTotal,
                m_tally.converted, m_tally.extracted, m_tally.exists, m_tally.skipped, m_tally.failed);
    std::fflush(stdout);
}

// ---- one file ----

FileResult ProcessFile(const BatchFile& file, const BatchOptions& options)
{
    FileResult result;
    if (options.bInfo) {
        std::string text;
        if (DescribeFile(file.path, text)) {
            std::fputs(text.c_str(), stdout);
            std::fflush(stdout);
            result.status = FileStatus::Skipped;
        } else {
            result.messages = text;
        }
        return result;
    }
    if (!MakeFolders(file.folder)) {
        result.reason = REASON_NO_FOLDER;
        return result;
    }
    return ConvertFile(file.path, file.folder, options.convert);
}

// ---- workers ----
// A worker reads file numbers from its task pipe and answers each with one record on its
// result pipe: number, status, then the output, the reason and the messages, each as a
// length and its bytes. A closed task pipe ends it.

bool WriteAll(int fd, const void* bytes, size_t count)
{
    const char* p = static_cast<const char*>(bytes);
    while (count > 0) {
        const ssize_t n = write(fd, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        count -= size_t(n);
    }
    return true;
}

bool ReadAll(int fd, void* bytes, size_t count)
{
    char* p = static_cast<char*>(bytes);
    while (count > 0) {
        const ssize_t n = read(fd, p, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        count -= size_t(n);
    }
    return true;
}

void AppendString(std::string& record, const std::string& text)
{
    const uint32_t length = uint32_t(text.size());
    record.append(reinterpret_cast<const char*>(&length), sizeof(length));
    record += text;
}

bool ReadString(int fd, std::string& text)
{
    uint32_t length = 0;
    if (!ReadAll(fd, &length, sizeof(length)))
        return false;
    text.resize(length);
    return ReadAll(fd, text.data(), length);
}

bool ReadRecord(int fd, uint32_t& index, FileResult& result)
{
    unsigned char status = 0;
    if (!ReadAll(fd, &index, sizeof(index)) || !ReadAll(fd, &status, 1))
        return false;
    result.status = FileStatus(status);
    return ReadString(fd, result.output) && ReadString(fd, result.reason) && ReadString(fd, result.messages);
}

struct Worker {
    pid_t pid = -1;
    int task = -1;      // parent writes file numbers
    int results = -1;   // parent reads records
    long busy = -1;     // the file in hand, or -1
};

[[noreturn]] void RunWorker(int task, int results, const std::vector<BatchFile>& files, const BatchOptions& options)
{
    uint32_t index = 0;
    while (ReadAll(task, &index, sizeof(index))) {
        const FileResult result = ProcessFile(files[index], options);
        std::string record(reinterpret_cast<const char*>(&index), sizeof(index));
        record += char(result.status);
        AppendString(record, result.output);
        AppendString(record, result.reason);
        AppendString(record, result.messages);
        if (!WriteAll(results, record.data(), record.size()))
            break;
    }
    _exit(0);
}

bool StartWorker(Worker& worker, std::vector<Worker>& all, const std::vector<BatchFile>& files,
                 const BatchOptions& options)
{
    int task[2], results[2];
    if (pipe(task) != 0)
        return false;
    if (pipe(results) != 0) {
        close(task[0]);
        close(task[1]);
        return false;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = fork();
    if (pid < 0) {
        close(task[0]); close(task[1]); close(results[0]); close(results[1]);
        return false;
    }
    if (pid == 0) {
        // The other workers' pipes stay with the parent, so each worker sees its own end.
        for (const Worker& other : all) {
            if (other.task >= 0) close(other.task);
            if (other.results >= 0) close(other.results);
        }
        close(task[1]);
        close(results[0]);
        RunWorker(task[0], results[1], files, options);
    }
    close(task[0]);
    close(results[1]);
    worker = {pid, task[1], results[0], -1};
    return true;
}

void StopWorker(Worker& worker)
{
    if (worker.task >= 0) close(worker.task);
    if (worker.results >= 0) close(worker.results);
    worker.task = worker.results = -1;
    if (worker.pid > 0) {
        int status = 0;
        waitpid(worker.pid, &status, 0);
    }
    worker.pid = -1;
}

// Reports finished files in argument order, holding back those that finish early.
class InOrder {
public:
    InOrder(const std::vector<BatchFile>& files, Reporter& reporter) : m_files(files), m_reporter(reporter) {}
    void Finish(uint32_t index, FileResult result)
    {
        m_done.emplace(index, std::move(result));
        while (!m_done.empty() && m_done.begin()->first == m_nNext) {
            m_reporter.Report(m_files[m_nNext], m_done.begin()->second);
            m_done.erase(m_done.begin());
            ++m_nNext;
        }
    }
    size_t Reported() const { return m_nNext; }

private:
    const std::vector<BatchFile>& m_files;
    Reporter& m_reporter;
    std::map<uint32_t, FileResult> m_done;
    uint32_t m_nNext = 0;
};

void RunInProcess(const std::vector<BatchFile>& files, const BatchOptions& options, Reporter& reporter)
{
    for (size_t i = 0; i < files.size(); ++i) {
        reporter.Progress(i, files[i].path);
        reporter.Report(files[i], ProcessFile(files[i], options));
    }
}

// Names of outputs come from the input's name with a short extension replaced (NAME.bmp,
// NAME.jpg...) or kept whole, so files that may write the same output share this key.
std::string OutputKey(const BatchFile& file)
{
    const size_t slash = file.path.rfind('/');
    const std::string bmp = BmpNameFor(file.path.substr(slash + 1));
    return file.folder + "/" + bmp.substr(0, bmp.size() - 4);
}

// Hands files out lowest first, never two with the same output key at once, so that files
// racing for one output are converted one after the other, in argument order.
class Dispatcher {
public:
    explicit Dispatcher(const std::vector<BatchFile>& files) : m_dispatched(files.size(), false)
    {
        for (const BatchFile& file : files)
            m_keys.push_back(OutputKey(file));
    }
    bool Exhausted() const { return m_nFirst >= m_dispatched.size(); }
    // The next file that may start now, or -1.
    long Take()
    {
        for (size_t i = m_nFirst; i < m_dispatched.size(); ++i) {
            if (m_dispatched[i] || m_busy.count(m_keys[i]))
                continue;
            m_dispatched[i] = true;
            m_busy.insert(m_keys[i]);
            while (m_nFirst < m_dispatched.size() && m_dispatched[m_nFirst])
                ++m_nFirst;
            return long(i);
        }
        return -1;
    }
    void Release(long index) { m_busy.erase(m_keys[size_t(index)]); }

private:
    std::vector<std::string> m_keys;
    std::vector<bool> m_dispatched;
    std::set<std::string> m_busy;
    size_t m_nFirst = 0;   // every file before it is dispatched
};

void RunWorkers(const std::vector<BatchFile>& files, const BatchOptions& options, Reporter& reporter)
{
    std::signal(SIGPIPE, SIG_IGN);
    InOrder order(files, reporter);
    Dispatcher dispatcher(files);
    std::vector<Worker> workers(size_t(std::min<size_t>(size_t(options.nJobs), files.size())));
    size_t finished = 0;
    auto handOut = [&](Worker& worker) {
        if (worker.task < 0 || worker.busy >= 0)
            return;
        if (dispatcher.Exhausted()) {
            close(worker.task);   // the worker ends
            worker.task = -1;
            return;
        }
        const long index = dispatcher.Take();
        if (index < 0)
            return;   // idle until a file with a free key is left
        const uint32_t number = uint32_t(index);
        worker.busy = index;
        WriteAll(worker.task, &number, sizeof(number));   // a dead worker shows on its result pipe
    };
    auto finish = [&](long index, FileResult result) {
        dispatcher.Release(index);
        order.Finish(uint32_t(index), std::move(result));
        ++finished;
    };
    for (Worker& worker : workers) {
        if (StartWorker(worker, workers, files, options))
            handOut(worker);
    }
    while (finished < files.size()) {
        std::vector<pollfd> fds;
        std::vector<Worker*> owners;
        for (Worker& worker : workers) {
            if (worker.results >= 0) {
                fds.push_back({worker.results, POLLIN, 0});
                owners.push_back(&worker);
            }
        }
        if (fds.empty()) {
            // No worker could be started: the rest is converted here.
            for (long index; (index = dispatcher.Take()) >= 0;)
                finish(index, ProcessFile(files[size_t(index)], options));
            break;
        }
        if (poll(fds.data(), fds.size(), PROGRESS_DELAY_MS) < 0 && errno != EINTR)
            break;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Worker& worker = *owners[i];
            uint32_t index = 0;
            FileResult result;
            if (ReadRecord(worker.results, index, result) && long(index) == worker.busy) {
                worker.busy = -1;
                finish(long(index), std::move(result));
                continue;
            }
            // The worker died: its file failed, and a new worker takes its place.
            const long lost = worker.busy;
            StopWorker(worker);
            if (lost >= 0) {
                FileResult failed;
                failed.reason = REASON_WORKER_DIED;
                finish(lost, std::move(failed));
            }
            if (!dispatcher.Exhausted())
                StartWorker(worker, workers, files, options);
        }
        for (Worker& worker : workers)
            handOut(worker);
        if (order.Reported() < files.size())
            reporter.Progress(finished, files[order.Reported()].path);
    }
    for (Worker& worker : workers)
        StopWorker(worker);
}

} // namespace

std::vector<BatchFile> CollectFiles(const std::vector<std::string>& arguments, const BatchOptions& options,
                                    int& failures)
{
    std::vector<BatchFile> files;
    const std::string output = options.outputFolder.empty() ? "" : LPCSTR(AfxGetFullPath(options.outputFolder.c_str()));
    for (const std::string& argument : arguments) {
        const std::string path = LPCSTR(AfxGetFullPath(argument.c_str()));
        struct stat status;
        if (stat(path.c_str(), &status) != 0) {
            std::fprintf(stderr, "見つかりません: %s\n", argument.c_str());
            ++failures;
        } else if (S_ISDIR(status.st_mode)) {
            if (options.bRecursive) {
                WalkFolder(path, output, files);
            } else {
                std::fprintf(stderr, "フォルダです（中のファイルは -r で変換します）: %s\n", argument.c_str());
                ++failures;
            }
        } else {
            files.push_back({path, output.empty() ? FolderOf(path) : output});
        }
    }
    return files;
}

int RunBatch(const std::vector<BatchFile>& files, const BatchOptions& options, int failures)
{
    Reporter reporter(options, files.size());
    // --info writes to standard output as it goes, so it keeps to one process.
    if (options.nJobs <= 1 || files.size() <= 1 || options.bInfo)
        RunInProcess(files, options, reporter);
    else
        RunWorkers(files, options, reporter);
    reporter.Summary();
    return failures + reporter.Counts().failed > 0 ? 1 : 0;
}
