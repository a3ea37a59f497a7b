#include "document/BMP_Doc.h"

#include "platform/TestHooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <new>

namespace {

bool IsAllZero(const BYTE* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (bytes[i] != 0)
            return false;
    }
    return true;
}

void ExpectFresh(const CBMP_Doc& doc)
{
    EXPECT_EQ(doc.m_nMem, 0);
    EXPECT_EQ(doc.m_dwType, 0u);
    EXPECT_EQ(doc.m_hMem[0], nullptr);
    EXPECT_EQ(doc.m_hMem[1], nullptr);
    EXPECT_EQ(doc.m_dwMemSize[0], 0u);
    EXPECT_EQ(doc.m_dwMemSize[1], 0u);
    EXPECT_EQ(doc.m_nFileSize, 0u);
    EXPECT_EQ(doc.m_nDataSize, 0u);
    EXPECT_EQ(doc.m_nDataOffset, 0u);
    EXPECT_EQ(doc.m_nWidth, 0);
    EXPECT_EQ(doc.m_nHeight, 0);
    EXPECT_EQ(doc.m_nBitCount, 0);
    EXPECT_EQ(doc.m_nPlanes, 0);
    EXPECT_EQ(doc.m_nColors, 0);
    EXPECT_EQ(doc.m_bMacBinary | doc.m_bWebCache | doc.m_bJPEG | doc.m_bGIF, 0);
    EXPECT_EQ(doc.m_nPictVersion, 0);
    EXPECT_TRUE(doc.m_strFile.IsEmpty());
    EXPECT_TRUE(IsAllZero(doc.m_Head, sizeof(doc.m_Head)));
    EXPECT_EQ(doc.m_pPictOp, nullptr);
}

}   // namespace

TEST(CBMP_Doc, FreshDocumentIsEmptyAndFreesNothing)
{
    HGLOBAL hOther = GlobalAlloc(GMEM_MOVEABLE, 4);
    ASSERT_NE(hOther, nullptr);
    UINT live = CountLiveGlobalBlocks();
    {
        // Constructed over dirty memory, so that zeros are the constructor's own.
        alignas(CBMP_Doc) unsigned char room[sizeof(CBMP_Doc)];
        std::fill(std::begin(room), std::end(room), 0xCD);
        CBMP_Doc* doc = new (room) CBMP_Doc;
        ExpectFresh(*doc);
        EXPECT_EQ(doc->IsModified(), FALSE);
        doc->~CBMP_Doc();
    }
    EXPECT_EQ(CountLiveGlobalBlocks(), live);
    EXPECT_EQ(GlobalSize(hOther), 4u);
    GlobalFree(hOther);
}

TEST(CBMP_Doc, BlocksInTheSlotsAreFreedOnceWithTheDocument)
{
    UINT live = CountLiveGlobalBlocks();
    HGLOBAL hFile = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 300);
    HGLOBAL hSpare = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 20);
    ASSERT_NE(hFile, nullptr);
    ASSERT_NE(hSpare, nullptr);
    {
        CBMP_Doc doc;
        doc.m_hMem[0] = hFile;
        doc.m_hMem[1] = hSpare;
        EXPECT_EQ(CountLiveGlobalBlocks(), live + 2);
    }
    EXPECT_EQ(CountLiveGlobalBlocks(), live);
    EXPECT_EQ(GlobalSize(hFile), 0u);
    EXPECT_EQ(GlobalSize(hSpare), 0u);
}

TEST(CBMP_Doc, TemplateMakesDocumentsFromTheRecord)
{
    const CRuntimeClass* record = RUNTIME_CLASS(CBMP_Doc);
    EXPECT_STREQ(record->m_lpszClassName, "CBMP_Doc");
    EXPECT_EQ(record->m_pBaseClass, RUNTIME_CLASS(CDocument));

    UINT live = CountLiveGlobalBlocks();
    std::unique_ptr<CObject> object(record->CreateObject());
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CDocument)));
    EXPECT_TRUE(object->IsKindOf(RUNTIME_CLASS(CBMP_Doc)));
    EXPECT_EQ(object->GetRuntimeClass(), record);
    CBMP_Doc* doc = static_cast<CBMP_Doc*>(object.get());
    ExpectFresh(*doc);
    // Deleted through its CObject base, the document still frees its block.
    doc->m_hMem[doc->m_nMem] = GlobalAlloc(GMEM_MOVEABLE, 10);
    object.reset();
    EXPECT_EQ(CountLiveGlobalBlocks(), live);
}

TEST(CBMP_Doc, ModifiedFlagAndNewDocumentBehaveAsTheFramework)
{
    CBMP_Doc doc;
    CDocument& base = doc;
    doc.SetModifiedFlag();
    EXPECT_EQ(base.IsModified(), TRUE);
    base.SetModifiedFlag(FALSE);
    EXPECT_EQ(doc.IsModified(), FALSE);
    doc.SetModifiedFlag(TRUE);
    EXPECT_EQ(base.OnNewDocument(), TRUE);
    EXPECT_EQ(doc.IsModified(), FALSE);
}

TEST(CBMP_Doc, PackedImageGeometryIsWorkedOutWithoutWrapping)
{
    struct Case {
        const char* name;
        WORD width;
        WORD height;
        int16_t bitCount;
        int32_t rowBytes;
        int32_t dibSize;
    } cases[] = {
        // 13 bits in 2 bytes, padded to 4; 4 x 5 rows + 14 + 40 + 2 colours + 2.
        {"1-bit 13 x 5", 13, 5, 1, 4, 84},
        // 12 bits in 2 bytes, padded to 4; 4 x 2 rows + 56 + 16 colours.
        {"4-bit 3 x 2", 3, 2, 4, 4, 128},
        {"8-bit 38 x 30", 38, 30, 8, 40, 40 * 30 + 56 + 1024},
        // 6 bytes padded to 8, no colour table.
        {"24-bit 2 x 1", 2, 1, 24, 8, 64},
        // 98301 bytes a row padded to 98304, times 32767 rows: past 2^31.
        {"24-bit 32767 x 32767 is too large", 32767, 32767, 24, 98304, -1},
        {"24-bit 65535 x 65535 is too large", 65535, 65535, 24, 196608, -1},
        // A document without a bitmap still gives headers and trailer.
        {"no bitmap", 0, 0, 0, 0, 56},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        CBMP_Doc doc;
        doc.m_nWidth = row.width;
        doc.m_nHeight = row.height;
        doc.m_nBitCount = row.bitCount;
        EXPECT_EQ(doc.CalcRowBytes(), row.rowBytes);
        EXPECT_EQ(doc.CalcDibSize(), row.dibSize);
    }
}
