#pragma once
// The texts the program shows, to judge a transcript by: the messages that name a file
// (behind "[ title ] "), those that stand alone, and the questions and messages of the
// window, the save and the framework, which only the application's road can bring up.

#include "platform/FrameworkStrings.h"
#include "platform/Resources.h"

#include <string>
#include <vector>

namespace hostile {

// The texts that name a file, behind "[ title ] ".
inline const char* const FILE_TEXTS[] = {
    "はﾏｯｸﾊﾞｲﾅﾘｰﾌｧｲﾙです",
    "はﾏｯｸﾊﾞｲﾅﾘｰ ﾘｿｰｽﾌｧｲﾙです",
    "はﾘｿｰｽﾌｧｲﾙです",
    "はJustViewのｷｬｯｼｭﾌｧｲﾙです",
    "はJPEGです。\n当プログラムでは表示できません。",
    "はGIFです。\n当プログラムでは表示できません。",
    "はTIFFです。\n当プログラムでは表示できません。",
    "はBMPでもPICTでもありません",
    "はPICTﾌｧｲﾙではありません !",
    "はPICTですがﾋﾞｯﾄﾏｯﾌﾟを含んでいません",
    "はJPEGで圧縮されています",
    "はGIFで圧縮されています",
};

// The texts that stand alone.
inline const char* const LONE_TEXTS[] = {
    "Alloc Error",
    "16 bit Color is not supported.",
    "このファイルを表示できませんが、\n中に含まれるJPEGを取り出しますか？",
    "このファイルを表示できませんが、\n中に含まれるGIFを取り出しますか？",
    "このファイルを表示できませんが、\n中に含まれるTIFFを取り出しますか？",
};

// What the view, the save and the framework's open and save procedures add.
inline const char* const WINDOW_TEXTS[] = {
    "CreateDIBitmap_ERROR !",
    "これはフルカラー画像です。256色に変換しますか？",
    "ﾏｯｸﾊﾞｲﾅﾘｰのﾍｯﾀﾞｰを削除しますか？",
};

inline bool IsExtractionQuestion(const std::string& text)
{
    return text.rfind("このファイルを表示できませんが、", 0) == 0;
}

inline bool EndsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// A file's message: "[ ", the title, " ] " and one of the file texts. An empty title
// stands for any.
inline bool IsFileText(const std::string& text, const std::string& title = "")
{
    for (const char* tail : FILE_TEXTS) {
        const std::string ending = std::string(" ] ") + tail;
        if (title.empty() ? text.rfind("[ ", 0) == 0 && text.size() > ending.size() + 2 && EndsWith(text, ending)
                          : text == "[ " + title + ending)
            return true;
    }
    return false;
}

// One of the program's texts of identification, the content check and extraction.
inline bool IsProgramText(const std::string& text, const std::string& title = "")
{
    for (const char* lone : LONE_TEXTS) {
        if (text == lone)
            return true;
    }
    return IsFileText(text, title);
}

// Whether text is pattern with each "%1" standing for some text.
inline bool MatchesPrompt(const std::string& text, const std::string& pattern)
{
    const size_t hole = pattern.find("%1");
    if (hole == std::string::npos)
        return text == pattern;
    const std::string before = pattern.substr(0, hole);
    if (text.compare(0, before.size(), before) != 0)
        return false;
    const std::string after = pattern.substr(hole + 2);
    for (size_t at = before.size(); at <= text.size(); ++at) {
        if (MatchesPrompt(text.substr(at), after))
            return true;
    }
    return false;
}

// The string table's rows, the program's and the framework's, as prompt patterns.
inline const std::vector<std::string>& StringTable()
{
    static const std::vector<std::string> rows = [] {
        std::vector<std::string> found;
        for (UINT id = 1; id <= 0xFFFF; ++id) {
            if (LPCSTR own = AfxFindString(id))
                found.push_back(own);
            else if (LPCSTR framework = AfxFindFrameworkString(id))
                found.push_back(framework);
        }
        return found;
    }();
    return rows;
}

// Any text the application may show, by its road from opening to saving.
inline bool IsApplicationText(const std::string& text, const std::string& title)
{
    if (IsProgramText(text, title))
        return true;
    for (const char* window : WINDOW_TEXTS) {
        if (text == window)
            return true;
    }
    for (const std::string& row : StringTable()) {
        if (MatchesPrompt(text, row))
            return true;
    }
    return false;
}

}  // namespace hostile
