// CFileError: a file that cannot be read as the command needs it (not a PNG, a palette of the
// wrong size, a sheet the grid does not divide) or cannot be written whole. Readers and writers
// raise it; callers only catch it. The message is built once, from the file's name and the
// reason, a text in which %1 stands for the name: ("sheet.png", "%1 is not a PNG file.").
#pragma once

#include <string>

#include "platform/core/exception.h"

class CFileError : public CException {
public:
    // What the failure was, where a caller may have a remedy to offer (an option of its own): the
    // reason itself names none.
    enum Cause {
        other,
        tooManyColours,      // more colours than a grid file's palette holds
        colourNotInPalette,  // a colour that the palette given does not hold exactly
    };

    CFileError(std::string strFile, const std::string& strReason, Cause cause = other);
    CString GetErrorMessage() const override { return CString(m_strMessage); }

    // Adds advice after the reason: its last full stop gives way to the advice's own opening
    // ("; without --strict it would take the nearest colour.").
    void AddAdvice(const std::string& advice);

    std::string m_strFile;
    std::string m_strMessage;
    Cause m_cause;
};
