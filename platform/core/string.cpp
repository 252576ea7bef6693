/*
 * Fills message templates and lowers ASCII letters, byte by byte.
 */
#include "platform/core/string.h"

CString CString::FormatMessage1(LPCSTR pszTemplate, LPCSTR pszArg)
{
    const std::string_view arg = pszArg != nullptr ? pszArg : "";
    std::string out;
    // One pass over the template: a "%1" inside the argument is not expanded again, and "%12" with
    // "a" gives "a2".
    for (const char* p = pszTemplate; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == '1') {
            out += arg;
            ++p;
        } else {
            out += *p;
        }
    }
    return CString(std::move(out));
}

std::string AfxAsciiLower(std::string_view text)
{
    std::string lower(text);
    for (char& ch : lower)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return lower;
}
