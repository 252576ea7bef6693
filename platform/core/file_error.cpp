/*
 * Builds the message at construction, from the name already moved into m_strFile; advice later
 * edits that text in place.
 */
#include "platform/core/file_error.h"

CFileError::CFileError(std::string strFile, const std::string& strReason, Cause cause)
    : m_strFile(std::move(strFile)),
      m_strMessage(CString::FormatMessage1(strReason.c_str(), m_strFile.c_str()).str()),
      m_cause(cause)
{
}

void CFileError::AddAdvice(const std::string& advice)
{
    // Drops one full stop at most.
    if (!m_strMessage.empty() && m_strMessage.back() == '.')
        m_strMessage.pop_back();
    m_strMessage += advice;
}
