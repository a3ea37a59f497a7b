#include "platform/MessageBox.h"

#include <mutex>
#include <string>

namespace {

struct AppName {
    std::mutex mutex;
    std::string name = "Pelmora";
};

AppName& Name()
{
    static AppName* name = new AppName;   // outlives every static object
    return *name;
}

UINT WithDefaultIcon(UINT nType)
{
    if (nType & MB_ICONMASK)
        return nType;
    switch (nType & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL:
    case MB_YESNO:
    case MB_YESNOCANCEL: return nType | MB_ICONEXCLAMATION;
    default: return nType;
    }
}

}   // namespace

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT)
{
    std::string caption = AfxGetAppName();
    return AfxGetUiHost()->ShowMessageBox(lpszText ? lpszText : "", caption.c_str(), WithDefaultIcon(nType));
}

void AfxSetAppName(LPCSTR lpszAppName)
{
    AppName& name = Name();
    std::lock_guard<std::mutex> lock(name.mutex);
    name.name = lpszAppName ? lpszAppName : "";
}

LPCSTR AfxGetAppName()
{
    // The text lives until the next AfxSetAppName, which runs at start-up only.
    AppName& name = Name();
    std::lock_guard<std::mutex> lock(name.mutex);
    return name.name.c_str();
}
