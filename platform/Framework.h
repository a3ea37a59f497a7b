#pragma once
// The framework layer as application code sees it.

#include "platform/Types.h"
#include "platform/Memory.h"
#include "platform/Object.h"
#include "platform/String.h"
#include "platform/Rect.h"
#include "platform/CmdTarget.h"
#include "platform/Resources.h"
#include "platform/Document.h"
