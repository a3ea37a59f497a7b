#pragma once
// The help menu's two dialogs. Both run from their templates alone: OK, Esc and the close
// box end them through the framework's own handling.

#include "platform/Framework.h"

// The version dialog, template 100.
class CVersion_Dlg : public CDialog {
public:
    CVersion_Dlg();
};

// What the program does with PICT pictures, template 131.
class CAboutPICT_Dlg : public CDialog {
public:
    CAboutPICT_Dlg();
};
