#include "platform/core/string.h"

CString CString::FormatMessage1(LPCSTR pszTemplate, LPCSTR pszArg)
{
    const std::string_view arg = pszArg != nullptr ? pszArg : "";
    std::string out;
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
