// CString: an owned, narrow character string.
#pragma once

#include <string>
#include <string_view>

#include "platform/core/types.h"

class CString {
public:
    CString() = default;
    CString(LPCSTR psz) : m_str(psz != nullptr ? psz : "") {}
    CString(std::string_view sv) : m_str(sv) {}
    CString(std::string s) : m_str(std::move(s)) {}

    int GetLength() const { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    LPCSTR GetString() const { return m_str.c_str(); }
    operator LPCSTR() const { return m_str.c_str(); }
    const std::string& str() const { return m_str; }

    // Replaces every "%1" with the argument, as the library's message templates are filled.
    static CString FormatMessage1(LPCSTR pszTemplate, LPCSTR pszArg);

    CString& operator+=(const CString& other)
    {
        m_str += other.m_str;
        return *this;
    }
    friend CString operator+(CString a, const CString& b) { return a += b; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, LPCSTR b) { return a.m_str == (b != nullptr ? b : ""); }

private:
    std::string m_str;
};

// The text with A to Z made a to z and every other byte kept: names and extensions compared in
// any case, the same under every locale.
std::string AfxAsciiLower(std::string_view text);
