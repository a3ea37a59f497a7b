#pragma once
// The reading path a hostile file goes through, as a table of stages: each stage does what
// one of the program's procedures does with a file, with the scripted UI host answering
// every question (extractions are accepted and saved into a folder of the caller's), and
// reports whether it declined the file and what the user was shown. Opening, painting and
// saving a document need the window half: HostileApp.h takes the files that way.

#include "common/ByteOrder.h"
#include "common/TypeCodes.h"
#include "display/BmpLayout.h"
#include "document/BMP_Doc.h"
#include "identify/Identify.h"
#include "pict/PackedBmp.h"
#include "pict/PictRows.h"
#include "pict/PictWalker.h"
#include "platform/Exception.h"
#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/MessageBox.h"
#include "platform/ScriptedUiHost.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace hostile {

struct StageRun {
    bool refused = false;          // the procedure declined the file
    bool converted = false;        // a packed BMP image came out
    bool allocationRefused = false;   // a block the procedure asks for was not granted
    std::string checkFailure;      // what the stage saw go wrong, empty when nothing did
};

struct StageContext {
    std::string path;              // the hostile file
    std::string extractPath;       // where an accepted extraction is saved
    CScriptedUiHost* host;
    bool acceptExtraction = true;  // no: every extraction is declined, nothing is written
};

// The scripted answers of every stage: an extraction is accepted and its save dialog
// chooses the context's extraction path, or it is declined.
inline void QueueAnswers(const StageContext& context)
{
    context.host->Clear();
    if (!context.acceptExtraction) {
        context.host->QueueAnswer(IDCANCEL);
        return;
    }
    context.host->QueueAnswer(IDOK);
    context.host->QueueFilePath(context.extractPath.c_str());
}

// An extraction that was saved holds the file's bytes from the data offset to its end;
// the copy is removed for the next stage.
inline void CheckExtraction(const StageContext& context, const CBMP_Doc& doc, StageRun& run)
{
    std::error_code error;
    if (!std::filesystem::exists(context.extractPath, error))
        return;
    std::ifstream source(context.path, std::ios::binary), copy(context.extractPath, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
    const std::vector<char> copied((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
    if (doc.m_nDataOffset >= bytes.size() ||
        !std::equal(bytes.begin() + doc.m_nDataOffset, bytes.end(), copied.begin(), copied.end()))
        run.checkFailure = "the extracted copy is not the file's bytes from the data offset on";
    std::filesystem::remove(context.extractPath, error);
}

// Open BMP's identification (messages on) or a document's (silent).
inline StageRun RunIdentifyFile(const StageContext& context, int32_t showMessages)
{
    StageRun run;
    CBMP_Doc scratch;
    scratch.m_strFile = context.path.c_str();
    CFile file(context.path.c_str(), CFile::modeRead);
    QueueAnswers(context);
    const int32_t found = IdentifyFile(&file, &scratch, showMessages);
    run.refused = found == IDENTIFY_NOTHING || found == IDENTIFY_HANDLED;
    CheckExtraction(context, scratch, run);
    return run;
}

inline StageRun RunOpenBmpIdentification(const StageContext& context)
{
    return RunIdentifyFile(context, TRUE);
}

inline StageRun RunDocumentIdentification(const StageContext& context)
{
    return RunIdentifyFile(context, FALSE);
}

// Read PICT: the PICT-only identification, then the content check in a block of the
// file's size.
inline StageRun RunReadPict(const StageContext& context)
{
    StageRun run;
    CBMP_Doc scratch;
    scratch.m_strFile = context.path.c_str();
    QueueAnswers(context);
    if (IdentifyPictFile(scratch.m_strFile, &scratch, TRUE) == PICT_FILE_NONE) {
        run.refused = true;
        return run;
    }
    HGLOBAL& slot = scratch.m_hMem[scratch.m_nMem];
    slot = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, scratch.m_nFileSize);
    if (!slot) {
        run.refused = run.allocationRefused = true;
        return run;
    }
    run.refused = !CheckPictContent(&scratch);
    CheckExtraction(context, scratch, run);
    return run;
}

// Identifies the file as the document loads it and, when it is a document of `type`, reads
// its bytes into `block`; otherwise marks the stage refused. Extractions are checked either way.
inline bool LoadAs(const StageContext& context, DWORD type, CBMP_Doc& doc, std::vector<BYTE>& block, StageRun& run)
{
    CFile file(context.path.c_str(), CFile::modeRead);
    QueueAnswers(context);
    const int32_t found = IdentifyFile(&file, &doc, FALSE);
    CheckExtraction(context, doc, run);
    if (found != IDENTIFY_OPEN || doc.m_dwType != type) {
        run.refused = true;
        return false;
    }
    block.resize(doc.m_nFileSize);
    file.Seek(0, CFile::begin);
    file.Read(block.data(), doc.m_nFileSize);
    return true;
}

// The conversion to a packed BMP image: the file loaded and walked as the document loads
// it, the image block sized as the save sizes it. A block the allocator refuses ends the
// stage as the save's "Alloc Error" does.
inline StageRun RunConversion(const StageContext& context)
{
    StageRun run;
    CBMP_Doc doc;
    std::vector<BYTE> block;
    if (!LoadAs(context, TYPE_PICT, doc, block, run))
        return run;
    if (uint64_t(doc.m_nDataOffset) + doc.m_nDataSize > block.size()) {
        run.refused = true;
        return run;
    }
    const BYTE* picture = block.data() + doc.m_nDataOffset;
    PictBitmapHeader header = {};
    if (!WalkPictOpcodes(picture, doc.m_nDataSize, &header, nullptr, nullptr, nullptr)) {
        run.refused = true;
        return run;
    }
    doc.m_nBitCount = GetPictBitCount(picture, &header);
    const BYTE* bounds = reinterpret_cast<const BYTE*>(header.bounds);   // top, left, bottom, right
    doc.m_nWidth = WORD(ReadBE16(bounds + 6) - ReadBE16(bounds + 2));
    doc.m_nHeight = WORD(ReadBE16(bounds + 4) - ReadBE16(bounds));

    const int32_t imageSize = doc.CalcDibSize();
    const int32_t scratch = std::max(doc.CalcRowBytes(), CalcScratchBytes(doc.m_nWidth, doc.m_nBitCount));
    BYTE* image = nullptr;
    if (imageSize >= 0 && scratch >= 0)
        image = static_cast<BYTE*>(LocalAlloc(LMEM_ZEROINIT, SIZE_T(imageSize) + SIZE_T(scratch)));
    if (!image) {
        run.refused = run.allocationRefused = true;
        return run;
    }
    const uint32_t blockSize = uint32_t(imageSize) + uint32_t(scratch);
    if (PictToDib(picture, image, doc.m_nDataSize, imageSize, blockSize)) {
        run.converted = true;
        // A converted image is a BMP file whose size field counts every byte of it.
        const uint32_t size = image[2] | image[3] << 8 | image[4] << 16 | uint32_t(image[5]) << 24;
        if (image[0] != 'B' || image[1] != 'M' || size != uint32_t(imageSize))
            run.checkFailure = "the image is no BMP file of the size it was given";
    } else {
        run.refused = true;
    }
    LocalFree(image);
    return run;
}

// The layout checks of the view's BMP preparation, on a BMP document's block as loading
// leaves it.
inline StageRun RunBmpLayout(const StageContext& context)
{
    StageRun run;
    CBMP_Doc doc;
    std::vector<BYTE> block;
    if (!LoadAs(context, TYPE_BMP, doc, block, run))
        return run;
    BmpLayout bmp;
    run.refused = !ReadBmpLayout(block.data(), block.size(), doc.m_nDataOffset, bmp) ||
                  !BmpPartsInBlock(bmp, CalcBmpColourCount(bmp));
    return run;
}

struct Stage {
    const char* name;
    StageRun (*run)(const StageContext&);
    bool messagesShown;            // the procedure tells the user why it declines a file
};

inline const std::vector<Stage>& Stages()
{
    static const std::vector<Stage> stages = {
        {"Open BMP identification", RunOpenBmpIdentification, true},
        {"document identification", RunDocumentIdentification, false},
        {"Read PICT", RunReadPict, true},
        {"conversion", RunConversion, false},
        {"BMP layout", RunBmpLayout, false},
    };
    return stages;
}

// Runs every stage on the file; what the benchmark times.
inline void RunAllStages(const StageContext& context)
{
    for (const Stage& stage : Stages()) {
        try {
            stage.run(context);
        } catch (CException* e) {
            e->Delete();
        }
    }
}

}  // namespace hostile
