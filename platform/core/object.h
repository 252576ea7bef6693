// CObject: the root of the platform's records, with run-time class names and Serialize.
#pragma once

#include "platform/core/types.h"

class CArchive;

struct CRuntimeClass {
    LPCSTR m_lpszClassName;
    // Null in CObject's record, which ends the walk in IsDerivedFrom.
    const CRuntimeClass* m_pBaseClass;

    BOOL IsDerivedFrom(const CRuntimeClass* pBaseClass) const;
};

// RUNTIME_CLASS(CObject) becomes (&CObject::classCObject), so a class needs a static member named
// this way.
#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)

class CObject {
public:
    // A derived class must override this, or IsKindOf sees it as its base.
    virtual const CRuntimeClass* GetRuntimeClass() const;
    virtual ~CObject() = default;
    virtual void Serialize(CArchive& ar);

    BOOL IsKindOf(const CRuntimeClass* pClass) const;

    static const CRuntimeClass classCObject;

protected:
    CObject() = default;
    CObject(const CObject&) = default;
    CObject& operator=(const CObject&) = default;
};
