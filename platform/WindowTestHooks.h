#pragma once
// For tests: what the window half still holds, to check that a test left nothing open.

#include "platform/Types.h"

// Framework window objects alive (a main frame counts its MDI client as well).
UINT AfxCountLiveWindows();
// Documents alive, made by document templates or not.
UINT AfxCountLiveDocuments();
