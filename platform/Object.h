#pragma once
// CObject and run-time class records.
//
// A class with a record declares it with DECLARE_DYNAMIC, or with DECLARE_DYNCREATE when
// the framework must be able to make instances from the record alone (as a document
// template does), and defines it in its .cpp with the matching IMPLEMENT_ macro. Records
// are constant data, complete before any code runs, and compared by address.

#include "platform/Types.h"

#include <new>

class CObject;

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    int m_nObjectSize;
    const CRuntimeClass* m_pBaseClass;   // null only for CObject
    CObject* (*m_pfnCreateObject)();     // null unless the class is dynamically creatable

    // A new instance, or null when the class is not dynamically creatable or memory ran out.
    CObject* CreateObject() const;
    // TRUE when this class is pBaseClass or derives from it.
    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

// The record member is named after its class, so RUNTIME_CLASS of a class that lacks a
// record of its own fails to compile instead of giving the base's record.
#define RUNTIME_CLASS(class_name) (&class_name::runtimeClass##class_name)

#define DECLARE_DYNAMIC(class_name)                      \
public:                                                  \
    static const CRuntimeClass runtimeClass##class_name; \
    const CRuntimeClass* GetRuntimeClass() const override;

#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();

#define IMPLEMENT_RUNTIME_CLASS_RECORD(class_name, base_class_name, pfnCreateObject)          \
    constinit const CRuntimeClass class_name::runtimeClass##class_name = {                    \
        #class_name, int(sizeof(class_name)), RUNTIME_CLASS(base_class_name), pfnCreateObject}; \
    const CRuntimeClass* class_name::GetRuntimeClass() const                                   \
    {                                                                                          \
        return RUNTIME_CLASS(class_name);                                                      \
    }

#define IMPLEMENT_DYNAMIC(class_name, base_class_name) \
    IMPLEMENT_RUNTIME_CLASS_RECORD(class_name, base_class_name, nullptr)

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)     \
    CObject* class_name::CreateObject()                      \
    {                                                        \
        try {                                                \
            return new class_name;                           \
        } catch (const std::bad_alloc&) {                    \
            return nullptr;                                  \
        }                                                    \
    }                                                        \
    IMPLEMENT_RUNTIME_CLASS_RECORD(class_name, base_class_name, &class_name::CreateObject)

class CObject {
public:
    static const CRuntimeClass runtimeClassCObject;

    virtual ~CObject() = default;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

protected:
    CObject() = default;
};
