#include "cli/ConvertUiHost.h"

#include "platform/FileDialog.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The claim in hand, for the signal handler: a fixed buffer, since the handler may not
// allocate.
char g_szClaim[4096];
volatile sig_atomic_t g_bClaimHeld = 0;

void HoldClaim(const std::string& path)
{
    if (path.size() >= sizeof(g_szClaim))
        return;   // too long to keep: an interruption leaves the empty file
    std::memcpy(g_szClaim, path.c_str(), path.size() + 1);
    g_bClaimHeld = 1;
}

extern "C" void RemoveClaimAndExit(int signal)
{
    struct stat status;
    if (g_bClaimHeld && stat(g_szClaim, &status) == 0 && status.st_size == 0)
        unlink(g_szClaim);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

} // namespace

void InstallClaimCleanup()
{
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, RemoveClaimAndExit);
}

CConvertUiHost::CConvertUiHost(std::FILE* stream, bool bReplace) : CConsoleUiHost(stream), m_bReplace(bReplace)
{
}

CConvertUiHost::~CConvertUiHost()
{
    g_bClaimHeld = 0;
}

bool CConvertUiHost::IsInputFile(const std::string& path) const
{
    struct stat target, input;
    return stat(path.c_str(), &target) == 0 && stat(m_strInput.c_str(), &input) == 0 &&
           target.st_dev == input.st_dev && target.st_ino == input.st_ino;
}

BOOL CConvertUiHost::RunFileDialog(const UiFileDialogRequest& request, std::string& path)
{
    if (request.bOpenFileDialog)
        return CConsoleUiHost::RunFileDialog(request, path);
    m_strChosen.clear();
    m_strRefused.clear();
    m_bClaimed = false;

    std::string target = m_strTarget;
    if (target.empty()) {
        const size_t slash = request.fileName.rfind('/');
        target = m_strFolder + "/" + request.fileName.substr(slash == std::string::npos ? 0 : slash + 1);
    }
    target = CompleteFileDialogPath(request, target);
    struct stat status;
    const bool occupied = lstat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
    // A folder, link or device in the way is never replaced, whatever the options say.
    if (occupied || IsInputFile(target)) {
        m_strRefused = target;
        return FALSE;
    }
    if (!m_bReplace) {
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && errno == EEXIST) {
            m_strRefused = target;
            return FALSE;
        }
        // Any other failure is left to the save, which reports it.
        if (fd >= 0) {
            close(fd);
            m_bClaimed = true;
            HoldClaim(target);
        }
    }
    m_strChosen = target;
    path = target;
    return TRUE;
}

void CConvertUiHost::ReleaseClaim()
{
    struct stat status;
    if (m_bClaimed && stat(m_strChosen.c_str(), &status) == 0 && status.st_size == 0)
        unlink(m_strChosen.c_str());
    m_bClaimed = false;
    g_bClaimHeld = 0;
}

void CConvertUiHost::KeepClaim()
{
    m_bClaimed = false;
    g_bClaimHeld = 0;
}
