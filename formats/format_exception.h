// CFormatException: a file that opened but is not what the command needs (not a PNG, a palette
// of the wrong size, a sheet the grid does not divide). The message names the file and says what
// is wrong with it.
#pragma once

#include "platform/core/exception.h"

class CFormatException : public CException {
public:
    explicit CFormatException(const CString& strMessage) : m_strMessage(strMessage) {}
    CString GetErrorMessage() const override { return m_strMessage; }

    CString m_strMessage;
};
