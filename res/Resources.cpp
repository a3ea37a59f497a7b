// The program's resources: string table, menus 128 and 129, accelerator table 128, the
// version and About PICT dialogs, and icons 128 and 129. Texts are UTF-8 and stand as the
// program shows them, half-width katakana included.

#include "res/Resources.h"

#include "platform/Frame.h"
#include "platform/Resources.h"
#include "platform/UiHost.h"
#include "platform/WinApp.h"

#include <iterator>

// The icon files' bytes, embedded by the build from res/*.ico.
extern const BYTE g_abMainframeIcon[];
extern const DWORD g_dwMainframeIconSize;
extern const BYTE g_abPictTypeIcon[];
extern const DWORD g_dwPictTypeIconSize;

namespace {

constexpr UINT ID_FILE_MRU_FILE16 = ID_FILE_MRU_FILE1 + 15;
static_assert(ID_FILE_MRU_FILE16 == 57631);

constexpr LPCSTR MRU_PROMPT = "このﾌｧｲﾙを開く\nﾌｧｲﾙを開く";
constexpr LPCSTR TILE_PROMPT = "ｳｨﾝﾄﾞｳを重ならないように並べて表示する\n並べて表示";

// Framework prompts read "status-bar prompt\ntooltip"; without a status bar they go unseen.
const STRINGRES g_strings[] = {
    {IDR_MAINFRAME, "Pelmora"},
    {IDR_PICTTYPE, "\nPICT\nPICT\n\n\nPICT.Document\nPICT Document"},
    {AFX_IDS_APP_TITLE, "Pelmora"},
    {ID_READ_PICT, "既存のMacintosh PICT ﾌｧｲﾙを読み込む"},
    {ID_HOMEPAGE, "このソフトの作者のホームページにアクセスする"},
    {ID_ABOUT_PICT, "PICTについての説明"},
    {ID_FILE_OPEN, "既存のBMPﾌｧｲﾙを開く\n開く"},

    {AFX_IDS_IDLEMESSAGE, "ﾚﾃﾞｨ"},
    {ID_FILE_NEW, "新しいﾌｧｲﾙを作成する\n新規作成"},
    {ID_FILE_CLOSE, "作業中のﾌｧｲﾙを閉じる\n閉じる"},
    {ID_FILE_SAVE, "作業中のﾌｧｲﾙを上書きして保存する\n上書き保存"},
    {ID_FILE_SAVE_AS, "作業中のﾌｧｲﾙに新しい名前を付けて保存する\n名前を付けて保存"},
    {ID_FILE_PAGE_SETUP, "印刷のｵﾌﾟｼｮﾝを変更する\nﾍﾟｰｼﾞ設定"},
    {ID_FILE_PRINT_SETUP, "ﾌﾟﾘﾝﾀと印刷のｵﾌﾟｼｮﾝを変更する\n印刷設定"},
    {ID_FILE_PRINT, "作業中のﾌｧｲﾙを印刷する\n印刷"},
    {ID_FILE_PRINT_PREVIEW, "印刷ｲﾒｰｼﾞを全ﾍﾟｰｼﾞ表示する\n印刷ﾌﾟﾚﾋﾞｭｰ"},
    {ID_FILE_MRU_FILE1, MRU_PROMPT},
    {ID_FILE_MRU_FILE1 + 1, MRU_PROMPT},
    {ID_FILE_MRU_FILE1 + 2, MRU_PROMPT},
    {ID_FILE_MRU_FILE1 + 3, MRU_PROMPT},
    {ID_FILE_MRU_FILE1 + 4, MRU_PROMPT},
    {ID_FILE_MRU_FILE1 + 5, MRU_PROMPT},
    {ID_FILE_MRU_FILE1 + 6, MRU_PROMPT},
    {ID_FILE_MRU_FILE1 + 7, MRU_PROMPT},
    {ID_FILE_MRU_FILE1 + 8, MRU_PROMPT},
    {ID_FILE_MRU_FILE1 + 9, MRU_PROMPT},
    {ID_FILE_MRU_FILE1 + 10, MRU_PROMPT},
    {ID_FILE_MRU_FILE1 + 11, MRU_PROMPT},
    {ID_FILE_MRU_FILE1 + 12, MRU_PROMPT},
    {ID_FILE_MRU_FILE1 + 13, MRU_PROMPT},
    {ID_FILE_MRU_FILE1 + 14, MRU_PROMPT},
    {ID_FILE_MRU_FILE16, MRU_PROMPT},
    {ID_EDIT_CLEAR, "選択範囲を消去する\n消去"},
    {ID_EDIT_CLEAR_ALL, "すべてを消去する\nすべて消去"},
    {ID_EDIT_COPY, "選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに入れる\nｺﾋﾟｰ"},
    {ID_EDIT_CUT, "選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに入れる\n切り取り"},
    {ID_EDIT_FIND, "指定した文字列を検索する\n検索"},
    {ID_EDIT_PASTE, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を貼り付ける\n貼り付け"},
    {ID_EDIT_REPEAT, "直前の操作を繰り返す\n繰り返し"},
    {ID_EDIT_REPLACE, "指定した文字列を別の文字列に置き換える\n置換"},
    {ID_EDIT_SELECT_ALL, "ﾌｧｲﾙ全体を選択する\nすべて選択"},
    {ID_EDIT_UNDO, "直前の操作を元に戻す\n元に戻す"},
    {ID_EDIT_REDO, "元に戻した操作をやり直す\nやり直し"},
    {ID_WINDOW_NEW, "作業中のﾌｧｲﾙを表示する新しいｳｨﾝﾄﾞｳを開く\n新しいｳｨﾝﾄﾞｳ"},
    {ID_WINDOW_ARRANGE, "ｳｨﾝﾄﾞｳの下にｱｲｺﾝを整列する\nｱｲｺﾝの整列"},
    {ID_WINDOW_CASCADE, "ｳｨﾝﾄﾞｳを重ねて表示する\n重ねて表示"},
    {ID_WINDOW_TILE_HORZ, TILE_PROMPT},
    {ID_WINDOW_TILE_VERT, TILE_PROMPT},
    {ID_WINDOW_SPLIT, "作業中のｳｨﾝﾄﾞｳをﾍﾟｲﾝに分割する\n分割"},
    {ID_APP_ABOUT, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝ、著作権を表示する\nﾊﾞｰｼﾞｮﾝ情報"},
    {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を確認する\n終了"},
    {ID_NEXT_PANE, "次のｳｨﾝﾄﾞｳ ﾍﾟｲﾝに切り替える\n次のﾍﾟｲﾝ"},
    {ID_PREV_PANE, "前のｳｨﾝﾄﾞｳ ﾍﾟｲﾝに切り替える\n前のﾍﾟｲﾝ"},
    {ID_INDICATOR_EXT, "EXT"},
    {ID_INDICATOR_CAPS, "CAP"},
    {ID_INDICATOR_NUM, "NUM"},
    {ID_INDICATOR_SCRL, "SCRL"},
    {ID_INDICATOR_OVR, "上書"},
    {ID_INDICATOR_REC, "記録"},
    {ID_INDICATOR_KANA, "ｶﾅ"},
    {AFX_IDS_SCSIZE, "ｳｨﾝﾄﾞｳのｻｲｽﾞを変更する\nｻｲｽﾞ変更"},
    {AFX_IDS_SCMOVE, "ｳｨﾝﾄﾞｳの位置を変更する\n移動"},
    {AFX_IDS_SCMINIMIZE, "ｳｨﾝﾄﾞｳをｱｲｺﾝにする\n最小化"},
    {AFX_IDS_SCMAXIMIZE, "ｳｨﾝﾄﾞｳを最大のｻｲｽﾞで表示する\n最大化"},
    {AFX_IDS_SCNEXTWINDOW, "次のﾌｧｲﾙ ｳｨﾝﾄﾞｳに切り替える\n次のｳｨﾝﾄﾞｳ"},
    {AFX_IDS_SCPREVWINDOW, "前のﾌｧｲﾙ ｳｨﾝﾄﾞｳに切り替える\n前のｳｨﾝﾄﾞｳ"},
    {AFX_IDS_SCCLOSE, "作業中のｳｨﾝﾄﾞｳを閉じ、ﾌｧｲﾙの保存を確認する\n閉じる"},
    {AFX_IDS_SCRESTORE, "ｳｨﾝﾄﾞｳを元のｻｲｽﾞに戻す\n元のｻｲｽﾞに戻す"},
    {AFX_IDS_SCTASKLIST, "ﾀｽｸ ﾘｽﾄを表示する\nﾀｽｸ ﾘｽﾄ"},
    {AFX_IDS_MDICHILD, "このｳｨﾝﾄﾞｳをｱｸﾃｨﾌﾞにする\nｳｨﾝﾄﾞｳの切り替え"},
    {AFX_IDS_PREVIEW_CLOSE, "印刷ﾌﾟﾚﾋﾞｭｰを終了する\nﾌﾟﾚﾋﾞｭｰの終了"},
};

constexpr MENUITEMRES SEPARATOR = {nullptr, 0, MF_SEPARATOR, nullptr};
constexpr MENUITEMRES END_OF_MENU = {nullptr, 0, 0, nullptr};

// Menu 128, while no picture window is active.
const MENUITEMRES g_mainFileMenu[] = {
    {"BMP 画像を開く(&O)...\tCtrl+O", ID_FILE_OPEN, MF_STRING, nullptr},
    {"PICTを読み込む(&M)..\tCtrl+M", ID_READ_PICT, MF_STRING, nullptr},
    SEPARATOR,
    {"最新のﾌｧｲﾙ", ID_FILE_MRU_FILE1, MF_GRAYED, nullptr},   // replaced by the recent files
    SEPARATOR,
    {"ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", ID_APP_EXIT, MF_STRING, nullptr},
    END_OF_MENU,
};

const MENUITEMRES g_mainHelpMenu[] = {
    {"ﾊﾞｰｼﾞｮﾝ情報(&A)...", ID_APP_ABOUT, MF_STRING, nullptr},
    {"作者のホームページ(&E)", ID_HOMEPAGE, MF_STRING, nullptr},
    {"PICTについて(&P)", ID_ABOUT_PICT, MF_STRING, nullptr},
    END_OF_MENU,
};

const MENUITEMRES g_mainMenu[] = {
    {"ﾌｧｲﾙ(&F)", 0, MF_POPUP, g_mainFileMenu},
    {"ﾍﾙﾌﾟ(&H)", 0, MF_POPUP, g_mainHelpMenu},
    END_OF_MENU,
};

// Menu 129, while a picture window is active.
const MENUITEMRES g_pictFileMenu[] = {
    {"BMP 画像を開く(&O)...\tCtrl+O", ID_FILE_OPEN, MF_STRING, nullptr},
    {"PICTを読み込む(&M)..\tCtrl+M", ID_READ_PICT, MF_STRING, nullptr},
    {"閉じる(&C)", ID_FILE_CLOSE, MF_STRING, nullptr},
    {"上書き保存(&S)\tCtrl+S", ID_FILE_SAVE, MF_DISABLED, nullptr},
    {"名前を付けて保存(&A)...", ID_FILE_SAVE_AS, MF_STRING, nullptr},
    SEPARATOR,
    {"最新のﾌｧｲﾙ", ID_FILE_MRU_FILE1, MF_GRAYED, nullptr},
    SEPARATOR,
    {"ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", ID_APP_EXIT, MF_STRING, nullptr},
    END_OF_MENU,
};

const MENUITEMRES g_pictEditMenu[] = {
    SEPARATOR,
    {"切り取り(&T)\tCtrl+X", ID_EDIT_CUT, MF_STRING, nullptr},
    {"ｺﾋﾟｰ(&C)\tCtrl+C", ID_EDIT_COPY, MF_STRING, nullptr},
    {"貼り付け(&P)\tCtrl+V", ID_EDIT_PASTE, MF_STRING, nullptr},
    END_OF_MENU,
};

const MENUITEMRES g_pictImageMenu[] = {
    SEPARATOR,
    {"反転(&I)\tCtrl+I", ID_INVERT, MF_STRING, nullptr},
    END_OF_MENU,
};

const MENUITEMRES g_pictWindowMenu[] = {   // the framework appends the open windows
    {"新しいｳｨﾝﾄﾞｳを開く(&N)", ID_WINDOW_NEW, MF_STRING, nullptr},
    {"重ねて表示(&C)", ID_WINDOW_CASCADE, MF_STRING, nullptr},
    {"並べて表示(&T)", ID_WINDOW_TILE_HORZ, MF_STRING, nullptr},
    {"ｱｲｺﾝの整列(&A)", ID_WINDOW_ARRANGE, MF_STRING, nullptr},
    END_OF_MENU,
};

const MENUITEMRES g_pictHelpMenu[] = {
    {"ﾊﾞｰｼﾞｮﾝ情報 (&A)...", ID_APP_ABOUT, MF_STRING, nullptr},
    {"作者のホームページ(&E)", ID_HOMEPAGE, MF_STRING, nullptr},
    {"PICTについて(&P)", ID_ABOUT_PICT, MF_STRING, nullptr},
    END_OF_MENU,
};

const MENUITEMRES g_pictMenu[] = {
    {"ﾌｧｲﾙ(&F)", 0, MF_POPUP, g_pictFileMenu},
    {"編集(&E)", 0, MF_POPUP, g_pictEditMenu},
    {"ｲﾒｰｼﾞ(&I)", 0, MF_POPUP, g_pictImageMenu},
    {"ｳｨﾝﾄﾞｳ(&W)", 0, MF_POPUP, g_pictWindowMenu},
    {"ﾍﾙﾌﾟ(&H)", 0, MF_POPUP, g_pictHelpMenu},
    END_OF_MENU,
};

const MENURES g_menus[] = {
    {IDR_MAINFRAME, g_mainMenu},
    {IDR_PICTTYPE, g_pictMenu},
};

constexpr BYTE CTRL = FVIRTKEY | FCONTROL;
constexpr BYTE SHIFT = FVIRTKEY | FSHIFT;
constexpr BYTE ALT = FVIRTKEY | FALT;

const ACCEL g_mainAccels[] = {
    {CTRL, 'O', ID_FILE_OPEN},
    {CTRL, 'M', ID_READ_PICT},
    {CTRL, 'N', ID_FILE_NEW},
    {CTRL, 'S', ID_FILE_SAVE},
    {CTRL, 'P', ID_FILE_PRINT},
    {CTRL, 'I', ID_INVERT},
    {CTRL, 'C', ID_EDIT_COPY},
    {CTRL, VK_INSERT, ID_EDIT_COPY},
    {CTRL, 'X', ID_EDIT_CUT},
    {SHIFT, VK_DELETE, ID_EDIT_CUT},
    {CTRL, 'V', ID_EDIT_PASTE},
    {SHIFT, VK_INSERT, ID_EDIT_PASTE},
    {CTRL, 'Z', ID_EDIT_UNDO},
    {ALT, VK_BACK, ID_EDIT_UNDO},
    {FVIRTKEY, VK_F1 + 5, ID_NEXT_PANE},   // F6
    {SHIFT, VK_F1 + 5, ID_PREV_PANE},
};

const ACCELTABLERES g_accelTables[] = {
    {IDR_MAINFRAME, g_mainAccels, UINT(std::size(g_mainAccels))},
};

// Both dialogs: a modal frame with caption and system menu. Units are dialog units.
constexpr LPCSTR DIALOG_FONT = "ＭＳ Ｐゴシック";
constexpr WORD DIALOG_POINT_SIZE = 9;

const DLGITEMRES g_versionItems[] = {
    {DLGITEM_ICON, IDC_STATIC, nullptr, 0, 11, 17, 20, 20, IDR_MAINFRAME},
    {DLGITEM_STATIC, IDC_STATIC, "Pelmora Version 1.1", SS_NOPREFIX, 39, 10, 119, 8, 0},
    {DLGITEM_STATIC, IDC_STATIC, "Pelmoraはフリーソフトです", 0, 40, 25, 138, 8, 0},
    {DLGITEM_DEFPUSHBUTTON, IDOK, "OK", 0, 178, 7, 32, 14, 0},
};

const DLGITEMRES g_aboutPictItems[] = {
    {DLGITEM_DEFPUSHBUTTON, IDOK, "OK", 0, 179, 7, 50, 14, 0},
    {DLGITEM_STATIC, IDC_STATIC,
     "　PICTは、BMP,GIF,JPEGといった他の画像形式とは違って元来マッキントッシュ内部の画像記述言語です。"
     "非常に豊富なベクター図形を表現できますが、マッキントッシュ以外で、それらすべてを再現することは不可能です。",
     0, 7, 7, 162, 34, 0},
    {DLGITEM_STATIC, IDC_STATIC,
     "　現実に流通しているPICT画像の大部分がﾋﾞｯﾄﾏｯﾌﾟしか利用していないことから当プログラムを作成しました。"
     "ベクター図形には全く対応していません。複数のﾋﾞｯﾄﾏｯﾌﾟを含むファイルにも対応していません。",
     0, 7, 43, 161, 32, 0},
    {DLGITEM_STATIC, IDC_STATIC,
     "　あるファイルがPICTかどうか判定する識別子も本来存在しないのですが、現在のところバージョンがモノクロの１と、"
     "カラーの２の二通りしかないので、バージョン番号で判定しています。",
     0, 7, 80, 162, 36, 0},
};

const DLGRES g_dialogs[] = {
    {IDD_VERSION, "ﾊﾞｰｼﾞｮﾝ情報", 0, 0, 217, 55, DIALOG_FONT, DIALOG_POINT_SIZE,
     g_versionItems, UINT(std::size(g_versionItems))},
    {IDD_ABOUT_PICT, "PICTについて", 0, 0, 238, 123, DIALOG_FONT, DIALOG_POINT_SIZE,
     g_aboutPictItems, UINT(std::size(g_aboutPictItems))},
};

} // namespace

void RegisterProgramResources()
{
    // The icon sizes live in another unit, so this table is built on first use rather than
    // at static initialisation, whose order between units is unspecified.
    static const ICONRES icons[] = {
        {IDR_MAINFRAME, g_abMainframeIcon, g_dwMainframeIconSize},
        {IDR_PICTTYPE, g_abPictTypeIcon, g_dwPictTypeIconSize},
    };
    static const RESOURCE_TABLES tables = {
        g_menus, UINT(std::size(g_menus)),
        g_accelTables, UINT(std::size(g_accelTables)),
        g_strings, UINT(std::size(g_strings)),
        g_dialogs, UINT(std::size(g_dialogs)),
        icons, UINT(std::size(icons)),
    };
    AfxRegisterResources(&tables);
}
