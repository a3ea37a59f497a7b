// The viewer's executable: the one application object, the program's resources and the
// interactive UI host, then the framework's start.

#include "app/BMP_App.h"
#include "platform/gui/InteractiveUiHost.h"
#include "res/Resources.h"

CBMP_App theApp;

int main(int argc, char** argv)
{
    RegisterProgramResources();
    CInteractiveUiHost host;
    AfxSetUiHost(&host);
    int result = AfxWinMain(argc, argv);
    AfxSetUiHost(nullptr);
    return result;
}
