#include "platform/Object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// A small hierarchy: CShape has a record only, CCircle is dynamically creatable.
class CShape : public CObject {
    DECLARE_DYNAMIC(CShape)
};

class CCircle : public CShape {
    DECLARE_DYNCREATE(CCircle)

public:
    int m_nRadius = 7;
};

IMPLEMENT_DYNAMIC(CShape, CObject)
IMPLEMENT_DYNCREATE(CCircle, CShape)

}   // namespace

TEST(RuntimeClass, RecordsNameSizeAndBase)
{
    const CRuntimeClass* circle = RUNTIME_CLASS(CCircle);
    EXPECT_STREQ(circle->m_lpszClassName, "CCircle");
    EXPECT_EQ(circle->m_nObjectSize, int(sizeof(CCircle)));
    EXPECT_EQ(circle->m_pBaseClass, RUNTIME_CLASS(CShape));
    EXPECT_EQ(RUNTIME_CLASS(CShape)->m_pBaseClass, RUNTIME_CLASS(CObject));
    EXPECT_EQ(RUNTIME_CLASS(CObject)->m_pBaseClass, nullptr);
    EXPECT_STREQ(RUNTIME_CLASS(CObject)->m_lpszClassName, "CObject");
}

TEST(RuntimeClass, DerivationFollowsTheBaseChainOnly)
{
    const CRuntimeClass* circle = RUNTIME_CLASS(CCircle);
    EXPECT_TRUE(circle->IsDerivedFrom(circle));
    EXPECT_TRUE(circle->IsDerivedFrom(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(circle->IsDerivedFrom(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(RUNTIME_CLASS(CShape)->IsDerivedFrom(circle));
    EXPECT_FALSE(circle->IsDerivedFrom(nullptr));
}

TEST(RuntimeClass, OnlyDynamicallyCreatableClassesMakeObjects)
{
    std::unique_ptr<CObject> object(RUNTIME_CLASS(CCircle)->CreateObject());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetRuntimeClass(), RUNTIME_CLASS(CCircle));
    EXPECT_EQ(static_cast<CCircle*>(object.get())->m_nRadius, 7);   // constructed, not just allocated
    EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(CObject)->CreateObject(), nullptr);
}

TEST(CObject, IsKindOfSeesTheMostDerivedClassThroughABasePointer)
{
    CCircle circle;
    const CObject& object = circle;
    EXPECT_EQ(object.GetRuntimeClass(), RUNTIME_CLASS(CCircle));
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_TRUE(object.IsKindOf(RUNTIME_CLASS(CObject)));

    std::unique_ptr<CObject> shape(new CShape);
    EXPECT_TRUE(shape->IsKindOf(RUNTIME_CLASS(CShape)));
    EXPECT_FALSE(shape->IsKindOf(RUNTIME_CLASS(CCircle)));
}
